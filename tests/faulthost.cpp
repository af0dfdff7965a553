// A dashboard for a test to kill or close: guarded as the program is, opens the real window on
// the current directory (the test's NodeDir), presses Start and prints "started" once the
// daemon runs. Then it waits to be killed; or, with "close", closes its window once the node
// runs, prints "closing", and at the end prints the console's last line.
//   faulthost [rpcport [shutdown_limit_ms [close]]]
#include "guard/nodeguard.h"
#include "ownsettings.h"
#include "run/daemonworker.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    NodeGuard::start();
    QApplication app(argc, argv);
    // Beside the node, in the test's folder: the host is killed, and leaves nothing elsewhere.
    OwnSettings::use(QDir::currentPath() + QStringLiteral("/settings"));
    const QStringList args = app.arguments();
    DaemonWorker::Timing timing;
    if (args.size() > 1)
        timing.rpc_port = args.at(1).toInt();
    if (args.size() > 2)
        timing.shutdown_limit_ms = args.at(2).toInt();
    const bool close = args.size() > 3 && args.at(3) == QLatin1String("close");
    MainWindow window(timing);
    window.show();
    auto* start = window.findChild<QPushButton*>(QStringLiteral("connect_btn"));
    auto* stop = window.findChild<QPushButton*>(QStringLiteral("disconnect_btn"));
    QTest::mouseClick(start, Qt::LeftButton);
    if (!stop->isEnabled())
        return 1;
    // Only the word: a node that detaches itself may be between two processes right now.
    std::printf("started\n");
    std::fflush(stdout);

    // Running once Start reads as before: the node has written its first line.
    QTimer running;
    QObject::connect(&running, &QTimer::timeout, [&] {
        if (!close || start->text() != QStringLiteral("+ Start Node"))
            return;
        running.stop();
        window.close();
        std::printf("closing\n");
        std::fflush(stdout);
    });
    running.start(20);
    const int code = app.exec();
    if (close) {
        const QString last = window.findChild<QPlainTextEdit*>(QStringLiteral("console"))
                                 ->document()
                                 ->lastBlock()
                                 .text();
        std::printf("%s\n", last.toUtf8().constData());
    }
    return code;
}
