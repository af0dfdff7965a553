#include "node/daemonworker.h"
#include "node/nodetypes.h"
#include "ui/fontsetup.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QFont>

int main(int argc, char* argv[]) {
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);

    FontSetup::install_substitutes();
    QApplication::setFont(QFont(QStringLiteral("Segoe UI"), 9));

    MainWindow window;
    window.show();
    return app.exec();
}
