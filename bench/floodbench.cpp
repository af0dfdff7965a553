// Floods the real dashboard with the development node's log and measures how it keeps up:
// against the same flood piped into grep, the GUI thread's largest stall, and peak memory.
//   floodbench [lines]      (run on the offscreen platform; scripts/bench does)
#include "bench/peakrss.h"
#include "tests/consoletext.h"
#include "tests/nodedir.h"
#include "ui/consoleoutput.h"
#include "ui/fontsetup.h"
#include "ui/mainwindow.h"
#include "ui/statuscard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <cstdio>

namespace {

constexpr qint64 start_height = 812000;

// The node serves RPC on the directory's port, not on the one the dashboard asks: the poller's
// calls fail quietly, as they would against a node too busy to answer.
bool write_conf(const NodeDir& dir, qint64 lines, bool exit_after) {
    return dir.write_conf(QStringLiteral("start_height=%1\nflood_lines=%2\nflood_exit=%3\n")
                              .arg(start_height)
                              .arg(lines)
                              .arg(exit_after ? 1 : 0)
                              .toLatin1());
}

// Runs a shell pipeline on the daemon's output; returns its seconds and its standard output.
double pipeline(const NodeDir& dir, const QString& consumer, QByteArray* out) {
    QProcess p;
    p.setWorkingDirectory(dir.path());
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral("bash"),
            {QStringLiteral("-c"),
             QStringLiteral("./vedivuzo.exe -datadir=. -printtoconsole -debug=net | ") + consumer});
    p.waitForFinished(-1);
    const double seconds = clock.nsecsElapsed() / 1e9;
    *out = p.readAllStandardOutput();
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    FontSetup::install_substitutes();
    QApplication::setFont(QFont(QStringLiteral("Segoe UI"), 9));
    const qint64 lines = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;

    NodeDir dir;
    if (!dir.valid() || !write_conf(dir, lines, true)) {
        std::fprintf(stderr, "cannot set up the node's directory\n");
        return 1;
    }
    // The limit: the same flood, counted by grep.
    QByteArray out;
    const double limit_s = pipeline(dir, QStringLiteral("grep -c height="), &out);
    if (out.trimmed().toLongLong() != lines) {
        std::fprintf(stderr, "grep counted %s lines\n", out.trimmed().constData());
        return 1;
    }
    pipeline(dir, QStringLiteral("tail -n 500"), &out);
    const QList<QByteArray> expected = out.trimmed().split('\n');

    if (!write_conf(dir, lines, false))
        return 1;
    MainWindow window;
    window.show();
    auto* console = window.findChild<ConsoleOutput*>(QStringLiteral("console"));
    auto* block = window.findChild<StatusCard*>(QStringLiteral("block_card"))
                      ->findChild<QLabel*>(QStringLiteral("value_label"));
    const QString final_block = QLocale(QLocale::English).toString(start_height + lines);
    const QString final_line = QString::fromUtf8(expected.last());

    QElapsedTimer flood;
    double dashboard_s = -1;
    qint64 max_stall_ns = 0;
    QElapsedTimer tick;
    QTimer stall_timer;
    stall_timer.setInterval(10);
    QObject::connect(&stall_timer, &QTimer::timeout, [&] {
        if (flood.isValid() && dashboard_s < 0)
            max_stall_ns = std::max(max_stall_ns, tick.nsecsElapsed() - 10'000'000);
        tick.start();
    });
    auto check_done = [&] {
        if (dashboard_s < 0 && flood.isValid() && block->text() == final_block &&
            console_message(console->document()->lastBlock().text()) == final_line) {
            dashboard_s = flood.nsecsElapsed() / 1e9;
            app.quit();
        }
    };
    // Time runs from the first daemon line in the console, after the banner and the
    // supervisor's own start line.
    QObject::connect(console->document(), &QTextDocument::contentsChanged, [&] {
        if (!flood.isValid() && console->document()->blockCount() > 2)
            flood.start();
        check_done();
    });
    QObject::connect(&stall_timer, &QTimer::timeout, check_done);

    tick.start();
    stall_timer.start();
    QTimer::singleShot(30000 + lines / 10, &app, &QApplication::quit); // a hung run still ends
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("connect_btn")),
                      Qt::LeftButton);
    app.exec();

    bool console_ok = console->document()->blockCount() == expected.size();
    QTextBlock b = console->document()->firstBlock();
    for (int i = 0; console_ok && i < expected.size(); ++i, b = b.next())
        console_ok = console_message(b.text()) == QString::fromUtf8(expected[i]);
    window.close();

    std::printf("flood: lines=%lld dashboard_s=%.3f limit_s=%.3f ratio=%.2f max_stall_ms=%.1f "
                "peak_rss_mb=%.1f console_ok=%s\n",
                lines, dashboard_s, limit_s, dashboard_s / limit_s, max_stall_ns / 1e6,
                peak_rss_kb() / 1024.0, console_ok ? "yes" : "no");
    return dashboard_s > 0 && console_ok ? 0 : 1;
}
