// A dashboard for a test to kill: guarded as the program is, opens the real window on the
// current directory (the test's NodeDir), presses Start, prints "started" once the daemon
// runs, and waits to be killed.
//   faulthost [rpcport [shutdown_limit_ms]]
#include "node/daemonworker.h"
#include "node/nodeguard.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <cstdio>

int main(int argc, char** argv) {
    NodeGuard::start();
    QApplication app(argc, argv);
    DaemonWorker::Timing timing;
    if (app.arguments().size() > 1)
        timing.rpc_port = app.arguments().at(1).toInt();
    if (app.arguments().size() > 2)
        timing.shutdown_limit_ms = app.arguments().at(2).toInt();
    MainWindow window(timing);
    window.show();
    auto* stop = window.findChild<QPushButton*>(QStringLiteral("disconnect_btn"));
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("connect_btn")),
                      Qt::LeftButton);
    if (!stop->isEnabled())
        return 1;
    // Only the word: a node that detaches itself may be between two processes right now.
    std::printf("started\n");
    std::fflush(stdout);
    return app.exec();
}
