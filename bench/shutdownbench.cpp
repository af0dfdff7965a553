// Stops the real dashboard's node while it takes its time to shut down and measures how the
// window keeps answering: the GUI thread's largest stall from the press of Stop until the
// exit report.
//   shutdownbench [node_s]      (run on the offscreen platform; scripts/bench does)
#include "bench/stallmeter.h"
#include "tests/consoletext.h"
#include "tests/nodedir.h"
#include "tests/ownsettings.h"
#include "ui/consoleoutput.h"
#include "ui/fontsetup.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The window's settings at their defaults, never the user's.
    QTemporaryDir settings;
    OwnSettings::use(settings.path());
    FontSetup::install_substitutes();
    QApplication::setFont(QFont(QStringLiteral("Segoe UI"), 9));
    const double node_s = argc > 1 ? QByteArray(argv[1]).toDouble() : 10;

    NodeDir dir("term_delay=" + QByteArray::number(node_s) + "\n");
    if (!dir.valid()) {
        std::fprintf(stderr, "cannot set up the node's directory\n");
        return 1;
    }
    MainWindow window(dir.on_port(DaemonWorker::Timing()));
    window.show();
    auto* console = window.findChild<ConsoleOutput*>(QStringLiteral("console"));
    auto* start = window.findChild<QPushButton*>(QStringLiteral("connect_btn"));
    auto* stop = window.findChild<QPushButton*>(QStringLiteral("disconnect_btn"));
    QTest::mouseClick(start, Qt::LeftButton);
    // Running once Start reads as before: the node has written its first line.
    if (!QTest::qWaitFor([&] { return start->text() == QStringLiteral("+ Start Node"); }, 20000)) {
        std::fprintf(stderr, "the node did not start\n");
        return 1;
    }

    const QString clean = QStringLiteral("Daemon stopped cleanly.");
    auto last_line = [&] { return console_message(console->document()->lastBlock().text()); };
    QElapsedTimer shutdown;
    double stop_s = -1;
    StallMeter stalls;
    // The exit report is looked for apart from the meter, whose timer must stay light.
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (last_line() == clean) {
            stalls.stop();
            watch.stop();
            stop_s = shutdown.nsecsElapsed() / 1e9;
            app.quit();
        }
    });
    QTimer::singleShot(static_cast<int>(node_s * 1000) + 60000, &app, &QApplication::quit);
    shutdown.start();
    stalls.start();
    watch.start();
    QTest::mouseClick(stop, Qt::LeftButton);
    app.exec();

    int shutdown_lines = 0;
    for (QTextBlock b = console->document()->firstBlock(); b.isValid(); b = b.next())
        shutdown_lines += console_message(b.text()).contains(QStringLiteral("Shutdown: ")) ? 1 : 0;
    std::printf("shutdown: node_s=%g stop_s=%.1f max_stall_ms=%.1f shutdown_lines=%d clean=%s\n",
                node_s, stop_s, stalls.max_ms(), shutdown_lines, stop_s > 0 ? "yes" : "no");
    return stop_s > 0 ? 0 : 1;
}
