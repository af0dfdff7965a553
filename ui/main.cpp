#include "base/nodetypes.h"
#include "guard/nodeguard.h"
#include "run/daemonworker.h"
#include "ui/displaysetup.h"
#include "ui/fontsetup.h"
#include "ui/mainwindow.h"
#include "ui/theme.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // First, while this is the only thread: the guard is forked from it.
    NodeGuard::start();
    // No widget draws with OpenGL, yet Qt on X11 loads its OpenGL support all the same: some
    // 50 MB and a sixth of a second at start-up. A choice made in the environment stands.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    DisplaySetup::before_application();
    QApplication app(argc, argv);

    FontSetup::install_substitutes();
    QApplication::setFont(Theme::app_font());

    MainWindow window;
    window.show();
    return app.exec();
}
