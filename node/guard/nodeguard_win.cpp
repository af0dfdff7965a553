#include "guard/nodeguard.h"

// The dashboard's job object ends every child with the dashboard, however it ends.
void NodeGuard::start() {}

QString NodeGuard::failure() {
    return QString();
}
