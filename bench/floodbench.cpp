// Floods the real dashboard with the development node's log and measures how it keeps up:
// against a limit, the GUI thread's largest stall, and peak memory.
//   floodbench [lines] [grep|pipe]      (run on the offscreen platform; scripts/bench does)
//   floodbench heavy [lines [bytes]]    500 lines of 4096 bytes of Devanagari by default
// The limit is the same flood piped into grep (grep), or the physical one (pipe): the same
// bytes, written from memory through a pipe like the daemon's to a reader that only counts
// line ends.
#include "bench/peakrss.h"
#include "bench/stallmeter.h"
#include "process/childprocess.h"
#include "tests/consoletext.h"
#include "tests/nodedir.h"
#include "tests/ownsettings.h"
#include "ui/consoleoutput.h"
#include "ui/fontsetup.h"
#include "ui/mainwindow.h"
#include "ui/statuscard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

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

constexpr int write_size = 256 * 1024; // what the daemon writes at a time, and the reader reads

// The writer of the physical limit, run as a child of the benchmark: the file's bytes, all
// in memory before the first is written, to standard output.
int write_from_memory(const QString& path) {
    QFile file(path);
    QFile out;
    if (!file.open(QIODevice::ReadOnly) ||
        !out.open(1, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 1;
    const qint64 size = file.size();
    const uchar* bytes = file.map(0, size);
    if (bytes == nullptr)
        return 1;
    volatile uchar touched = 0;
    for (qint64 i = 0; i < size; i += 4096)
        touched = touched + bytes[i];
    for (qint64 at = 0; at < size;) {
        const qint64 n = out.write(reinterpret_cast<const char*>(bytes) + at,
                                   std::min<qint64>(write_size, size - at));
        if (n <= 0)
            return 1;
        at += n;
    }
    return 0;
}

// The seconds from the first byte to the end of the stream of program run with args, read
// as the dashboard reads its daemon (the same process layer, so a pipe of the same size) by
// a reader that only counts line ends; false unless the program ended with 0.
bool counted(const QString& program, const QStringList& args, double* seconds, qint64* bytes,
             qint64* line_ends) {
    ChildProcess writer;
    QString error;
    if (!writer.start(program, args, ChildProcess::Output::StdoutOnly, &error)) {
        std::fprintf(stderr, "cannot start %s: %s\n", qPrintable(program), qPrintable(error));
        return false;
    }
    std::vector<char> buffer(write_size);
    QElapsedTimer clock;
    *bytes = 0;
    *line_ends = 0;
    for (;;) {
        const long long n = writer.read(buffer.data(), write_size, 1000, &error);
        if (n == ChildProcess::EndOfStream || n == ChildProcess::ReadFailed)
            break;
        if (n == ChildProcess::TimedOut)
            continue;
        if (!clock.isValid())
            clock.start();
        *bytes += n;
        for (const char* p = buffer.data();
             (p = static_cast<const char*>(std::memchr(p, '\n', buffer.data() + n - p))) != nullptr;
             ++p)
            ++*line_ends;
    }
    *seconds = clock.nsecsElapsed() / 1e9;
    return writer.wait_for_exit(10000) && writer.exit_code() == 0;
}

// A line of Devanagari words of at most bytes bytes of UTF-8, cut on a character boundary.
QByteArray heavy_line(int n, int bytes) {
    static const QStringList words =
        QStringLiteral("क्षत्रिय स्वास्थ्य नमस्ते हिन्दी विश्व ज्ञान प्रसिद्ध संस्कृत द्वारा राष्ट्रीय "
                       "उद्घाटन श्रृंखला")
            .split(QLatin1Char(' '));
    QByteArray line = QByteArrayLiteral("heavy ") + QByteArray::number(n) + ':';
    for (int i = n; line.size() < bytes; ++i)
        line += ' ' + words.at(i % words.size()).toUtf8();
    line.truncate(bytes);
    while ((static_cast<unsigned char>(line.at(line.size() - 1)) & 0xC0) != 0)
        line.chop(1); // back to the end of the last whole character
    return line.trimmed();
}

// Lines of a heavy script in one burst, as a node might log a long message in Hindi: how long
// from the first of them in the console to the last, and the GUI thread's largest stall
// meanwhile.
int heavy(QApplication& app, int count, int bytes) {
    NodeDir dir;
    QByteArray script;
    QList<QByteArray> expected;
    for (int i = 1; i <= count; ++i) {
        expected << heavy_line(i, bytes);
        script += expected.last() + '\n';
    }
    if (!dir.valid() || !dir.write(QStringLiteral("heavy.txt"), script) ||
        !dir.write_conf("script_file=heavy.txt\n")) {
        std::fprintf(stderr, "cannot set up the node's directory\n");
        return 1;
    }
    MainWindow window;
    window.show();
    auto* console = window.findChild<ConsoleOutput*>(QStringLiteral("console"));
    // A console already full of such lines, as after a while of them: each new line drops one.
    QVector<ConsoleLine> before;
    for (int i = 0; i < ConsoleOutput::max_lines; ++i)
        before.append(
            {QString::fromUtf8(heavy_line(count + i, bytes)).replace(0, 5, "older"), QColor()});
    console->append_messages(before);
    QTest::qWait(100);
    const QString last = QString::fromUtf8(expected.last());
    StallMeter stalls;
    QElapsedTimer burst;
    double ms = -1;
    QObject::connect(console->document(), &QTextDocument::contentsChanged, [&] {
        if (ms >= 0)
            return;
        // The node's own lines follow the burst, often in the same batch.
        int seen = 0;
        for (QTextBlock b = console->document()->lastBlock(); b.isValid() && seen < 200;
             b = b.previous(), ++seen) {
            const QString message = console_message(b.text());
            if (message == last) {
                ms = burst.nsecsElapsed() / 1e6;
                stalls.stop();
                QTimer::singleShot(200, &app, &QApplication::quit);
                return;
            }
            if (!burst.isValid() && message.startsWith(QLatin1String("heavy "))) {
                burst.start();
                stalls.start();
                return;
            }
        }
    });
    QTimer::singleShot(60000, &app, &QApplication::quit); // a hung run still ends
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("connect_btn")),
                      Qt::LeftButton);
    app.exec();
    window.close();
    std::printf("heavy: lines=%d ms=%.0f max_stall_ms=%.1f\n", count, ms, stalls.max_ms());
    return ms >= 0 ? 0 : 1;
}

// The file's last count lines, as tail -n gives them.
QList<QByteArray> last_lines(const QString& path, int count) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 chunk = 1024 * 1024;
    file.seek(std::max<qint64>(0, file.size() - chunk));
    const QList<QByteArray> all = file.read(chunk).trimmed().split('\n');
    return all.mid(std::max(0, all.size() - count));
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && QByteArray(argv[1]) == "--write")
        return write_from_memory(QString::fromLocal8Bit(argv[2]));
    QApplication app(argc, argv);
    // The window's settings at their defaults, never the user's.
    QTemporaryDir settings;
    OwnSettings::use(settings.path());
    FontSetup::install_substitutes();
    QApplication::setFont(QFont(QStringLiteral("Segoe UI"), 9));
    if (argc > 1 && QByteArray(argv[1]) == "heavy")
        return heavy(app, argc > 2 ? QByteArray(argv[2]).toInt() : 500,
                     argc > 3 ? QByteArray(argv[3]).toInt() : 4096);
    const qint64 lines = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    const bool physical = argc > 2 && QByteArray(argv[2]) == "pipe";

    NodeDir dir;
    if (!dir.valid() || !write_conf(dir, lines, true)) {
        std::fprintf(stderr, "cannot set up the node's directory\n");
        return 1;
    }
    QByteArray out;
    double limit_s = 0;
    QList<QByteArray> expected;
    double node_s = 0;
    if (physical) {
        // The physical limit: the flood's bytes, kept in a file only to be written from
        // memory. Beside it, the node's own flood through the same pipe to the same reader:
        // the dashboard reads that node, so it cannot be faster than that.
        const QString flood = dir.path(QStringLiteral("flood.out"));
        pipeline(dir, QStringLiteral("cat > flood.out"), &out);
        qint64 bytes = 0;
        qint64 line_ends = 0;
        if (!counted(QCoreApplication::applicationFilePath(), {QStringLiteral("--write"), flood},
                     &limit_s, &bytes, &line_ends) ||
            bytes != QFileInfo(flood).size() || line_ends < lines) {
            std::fprintf(stderr, "the pipe carried %lld line ends\n", line_ends);
            return 1;
        }
        qint64 node_bytes = 0;
        if (!counted(dir.path(QStringLiteral("vedivuzo.exe")),
                     {QStringLiteral("-datadir=."), QStringLiteral("-printtoconsole"),
                      QStringLiteral("-debug=net")},
                     &node_s, &node_bytes, &line_ends) ||
            node_bytes != bytes) {
            std::fprintf(stderr, "the node wrote %lld bytes, not %lld\n", node_bytes, bytes);
            return 1;
        }
        expected = last_lines(flood, console_lines);
        QFile::remove(flood);
    } else {
        // The limit: the same flood, counted by grep.
        limit_s = pipeline(dir, QStringLiteral("grep -c height="), &out);
        if (out.trimmed().toLongLong() != lines) {
            std::fprintf(stderr, "grep counted %s lines\n", out.trimmed().constData());
            return 1;
        }
        pipeline(dir, QStringLiteral("tail -n %1").arg(console_lines), &out);
        expected = out.trimmed().split('\n');
    }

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

    const QByteArray node = physical ? QStringLiteral(" node_s=%1 node_ratio=%2")
                                           .arg(node_s, 0, 'f', 3)
                                           .arg(dashboard_s / node_s, 0, 'f', 2)
                                           .toLatin1()
                                     : QByteArray();
    std::printf("flood: lines=%lld limit=%s dashboard_s=%.3f limit_s=%.3f ratio=%.2f%s "
                "max_stall_ms=%.1f peak_rss_mb=%.1f console_ok=%s\n",
                lines, physical ? "pipe" : "grep", dashboard_s, limit_s, dashboard_s / limit_s,
                node.constData(), max_stall_ns / 1e6, peak_rss_kb() / 1024.0,
                console_ok ? "yes" : "no");
    return dashboard_s > 0 && console_ok ? 0 : 1;
}
