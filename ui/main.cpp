#include "node/daemonworker.h"
#include "node/nodeguard.h"
#include "node/nodetypes.h"
#include "ui/displaysetup.h"
#include "ui/fontsetup.h"
#include "ui/mainwindow.h"
#include "ui/theme.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // First, while this is the only thread: the guard is forked from it.
    NodeGuard::start();
    DisplaySetup::before_application();
    QApplication app(argc, argv);

    FontSetup::install_substitutes();
    QApplication::setFont(Theme::app_font());

    MainWindow window;
    window.show();
    return app.exec();
}
