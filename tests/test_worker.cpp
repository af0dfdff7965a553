// The supervisor against the real development node: launch, output, stop and exit reports.
#include "nodedir.h"
#include "pipe/lineassembler.h"
#include "run/daemonworker.h"
#include "text/outsidetext.h"
#include "workerrecorder.h"

#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

const QString kStoppedLine = QStringLiteral("info: Daemon stopped cleanly.");
#ifdef Q_OS_WIN
// A kill from outside (Task Manager, taskkill /F) ends the daemon with 1.
const QString kKilledLine = QStringLiteral("error: Daemon exited with code 1");
#else
const QString kKilledLine = QStringLiteral("error: Daemon exited with code 137");
#endif

// Ends a process as a user's kill does.
void kill_from_outside(long long pid) {
#ifdef Q_OS_WIN
    const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    QVERIFY(process);
    QVERIFY(TerminateProcess(process, 1));
    CloseHandle(process);
#else
    QCOMPARE(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
#endif
}

// The poller stays asleep here; these tests are about the daemon's life and its output.
// On the directory's port: the stop asks that node.
DaemonWorker::Timing quiet_poller(const NodeDir& dir) {
    DaemonWorker::Timing t;
    t.first_wait_ms = 600000;
    return dir.on_port(t);
}

} // namespace

class TestWorker : public QObject {
    Q_OBJECT
private slots:
    void command_line_is_exact() {
        NodeDir dir;
        DaemonWorker worker(quiet_poller(dir));
        WorkerRecorder rec(&worker);
        worker.start_daemon();
        QVERIFY(worker.running());
#ifdef Q_OS_LINUX
        // Windows keeps no argument list: test_childprocess reads its command line back.
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(worker.daemon_pid()));
        QVERIFY(cmdline.open(QIODevice::ReadOnly));
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        QCOMPARE(args.mid(0, 4),
                 (QList<QByteArray>{QFile::encodeName(dir.path("vedivuzo.exe")), "-datadir=.",
                                    "-printtoconsole", "-debug=net"}));
#endif
        QCOMPARE(rec.events.mid(0, 2),
                 (QStringList{"state starting", "info: Starting quarneld..."}));
        // Its lines come while it starts: only the node's first answer turns "starting" into
        // "running", and this poller never asks.
        QTRY_VERIFY(rec.has_prefix("log: "));
        QVERIFY(!rec.has("state running"));
        worker.stop_daemon();
    }

    // What the console shows when a run ends by itself.
    void exit_report_data() {
        QTest::addColumn<QByteArray>("conf");
        QTest::addColumn<bool>("sigkill");
        QTest::addColumn<QString>("line");
        QTest::newRow("exits by itself with 0")
            << QByteArray("exit_after=0\nexit_code=0\n") << false << kStoppedLine;
        QTest::newRow("fails at start-up with 1") << QByteArray("exit_after=0\nexit_code=1\n")
                                                  << false << "error: Daemon exited with code 1";
        QTest::newRow("ends mid-run with 0")
            << QByteArray("exit_after=1\nexit_code=0\n") << false << kStoppedLine;
        QTest::newRow("exits by itself with 3") << QByteArray("exit_after=0\nexit_code=3\n")
                                                << false << "error: Daemon exited with code 3";
        QTest::newRow("killed by a signal") << QByteArray() << true << kKilledLine;
        // Its output read ahead of the reader: all of it comes before the report.
        QTest::newRow("exits by itself with 0 after a flood")
            << QByteArray("flood_lines=200000\nflood_exit=1\n") << false << kStoppedLine;
    }
    void exit_report() {
        QFETCH(QByteArray, conf);
        QFETCH(bool, sigkill);
        QFETCH(QString, line);
        NodeDir dir(conf);
        DaemonWorker worker(quiet_poller(dir));
        WorkerRecorder rec(&worker);
        worker.start_daemon();
        const long long pid = worker.daemon_pid();
        if (sigkill) {
            QTRY_VERIFY(rec.has_prefix("log: ")); // the node is up
            kill_from_outside(pid);
        }
        QTRY_VERIFY(rec.has("cleared"));
        QVERIFY(!worker.running());
        QCOMPARE(rec.events.mid(rec.events.size() - 3),
                 (QStringList{line, "state stopped", "cleared"}));
        QCOMPARE(rec.count(line), 1);
        QTRY_VERIFY(!NodeDir::alive(pid));
    }

    // Every way a stop can go. The request returns at once; the node's own lines, its
    // shutdown included, keep coming while the GUI thread runs its event loop; then one
    // report, last: the exit line, "stopped", cleared.
    //   shutdown: the node's lines that must come before the exit line: "done" (its shutdown
    //   to the end), "flushing" (a shutdown that never ends), "none".
    void stop_paths_data() {
        QTest::addColumn<QByteArray>("conf");
        QTest::addColumn<int>("limit_ms");
        QTest::addColumn<QString>("shutdown");
        QTest::addColumn<bool>("watched"); // long enough to watch: its lines come while it runs
        QTest::addColumn<QString>("line");
        const int minutes = 10 * 60 * 1000;
        const QString killed = QStringLiteral(
            "error: ⚠️ The node had not stopped 1.5 seconds after the stop request and was "
            "killed. It may need to recover its database at its next start.");
        QTest::newRow("clean stop") << QByteArray() << minutes << "done" << false << kStoppedLine;
        QTest::newRow("3-second shutdown")
            << QByteArray("term_delay=3\n") << minutes << "done" << true << kStoppedLine;
        QTest::newRow("shutdown ends with 1")
            << QByteArray("term_exit_code=1\n") << minutes << "done" << false
            << "error: Daemon exited with code 1";
        QTest::newRow("RPC not up yet")
            << QByteArray("rpc_warmup=2\n") << minutes << "done" << false << kStoppedLine;
        // The signal goes unheard; the call, asked again, is taken once the node has loaded.
        QTest::newRow("RPC not up yet, signal ignored")
            << QByteArray("rpc_warmup=10\nignore_term=1\n") << minutes << "done" << false
            << kStoppedLine;
        QTest::newRow("ignores the request")
            << QByteArray("ignore_term=1\nignore_stop=1\n") << 1500 << "none" << false << killed;
        QTest::newRow("hangs while flushing")
            << QByteArray("term_delay=600\n") << 1500 << "flushing" << true << killed;
    }
    void stop_paths() {
        QFETCH(QByteArray, conf);
        QFETCH(int, limit_ms);
        QFETCH(QString, shutdown);
        QFETCH(bool, watched);
        QFETCH(QString, line);
        NodeDir dir(conf);
        DaemonWorker::Timing timing = quiet_poller(dir);
        timing.shutdown_limit_ms = limit_ms;
        DaemonWorker worker(timing);
        WorkerRecorder rec(&worker);
        worker.start_daemon();
        const long long pid = worker.daemon_pid();
        QTRY_VERIFY(rec.has_prefix("log: ")); // the node is up

        // The node's lines while it shuts down reach the window before it has ended.
        bool shutdown_seen_alive = false;
        connect(&rec, &WorkerRecorder::added, this, [&] {
            if (rec.events.last().startsWith("log: ") &&
                rec.events.last().contains("Shutdown: flushing") && NodeDir::alive(pid))
                shutdown_seen_alive = true;
        });
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] { ++ticks; });
        tick.start(20);

        const int from = rec.events.size();
        worker.stop_daemon();
        QCOMPARE(rec.events.mid(from), QStringList{"state stopping"});
        QVERIFY(!worker.running());
        QVERIFY(worker.stopping());
        QTRY_VERIFY_WITH_TIMEOUT(rec.has("cleared"), 30000);
        tick.stop();
        QVERIFY(!worker.stopping());
        QVERIFY(!NodeDir::alive(pid));

        const int exit = rec.index(line);
        QVERIFY2(exit > from, qPrintable(rec.dump()));
        QCOMPARE(rec.events.mid(exit), (QStringList{line, "state stopped", "cleared"}));
        int done = 0;
        int flushing = 0;
        for (const QString& e : rec.events.mid(from, exit - from)) {
            done += e.startsWith("log: ") && e.endsWith("Shutdown: done");
            flushing += e.startsWith("log: ") && e.contains("Shutdown: flushing");
        }
        QCOMPARE(done, shutdown == "done" ? 1 : 0);
        QCOMPARE(flushing > 0, watched);
        if (watched) {
            QVERIFY2(shutdown_seen_alive, qPrintable(rec.dump()));
            QVERIFY(ticks > 10);
        }
        // The report runs once.
        QTRY_VERIFY(!NodeDir::thread_names().contains("LogReader"));
        QTRY_VERIFY(!NodeDir::thread_names().contains("NodeStop"));
        QCoreApplication::processEvents();
        QCOMPARE(rec.count("state stopped"), 1);
        QCOMPARE(rec.count("cleared"), 1);
        QCOMPARE(rec.events.size(), exit + 3);
    }

    void missing_daemon_is_one_error_line() {
        NodeDir dir;
        QVERIFY(dir.remove("vedivuzo.exe"));
        DaemonWorker worker(quiet_poller(dir));
        WorkerRecorder rec(&worker);
        worker.start_daemon();
        QCOMPARE(rec.events, QStringList{"error: ❌ vedivuzo.exe not found."});
        QVERIFY(!worker.running());
    }

    void unstartable_daemon_fails_to_start_data() {
        QTest::addColumn<bool>("executable");
#ifndef Q_OS_WIN
        // Windows has no permission to execute of this kind.
        QTest::newRow("not executable") << false;
#endif
        QTest::newRow("not a program") << true;
    }
    void unstartable_daemon_fails_to_start() {
        QFETCH(bool, executable);
        NodeDir dir;
        if (executable)
            QVERIFY(dir.write("vedivuzo.exe", "not a program\n"));
        else
            QFile::setPermissions(dir.path("vedivuzo.exe"), QFile::ReadOwner | QFile::WriteOwner);
        DaemonWorker worker(quiet_poller(dir));
        WorkerRecorder rec(&worker);
        worker.start_daemon();
        QCOMPARE(rec.events.size(), 1);
        QVERIFY2(rec.events[0].startsWith("error: ❌ Failed to start: "), qPrintable(rec.dump()));
        QVERIFY(!worker.running());
    }

    void no_second_launch_while_running() {
        NodeDir dir;
        DaemonWorker worker(quiet_poller(dir));
        WorkerRecorder rec(&worker);
        worker.start_daemon();
        const long long pid = worker.daemon_pid();
        const int events = rec.events.size();
        worker.start_daemon();
        QCOMPARE(rec.events.size(), events);
        QCOMPARE(worker.daemon_pid(), pid);
        worker.stop_daemon();
    }

    // The bytes a daemon writes, and the console lines they become.
    void output_lines_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("whitespace-only lines skipped")
            << QByteArray("one\n   \n\t\t\n \r\ntwo\n") << QStringList{"one", "two"};
        QTest::newRow("trimmed") << QByteArray("  padded line \t\n") << QStringList{"padded line"};
        QTest::newRow("CR-only progress lines")
            << QByteArray("Verifying 10%\rVerifying 50%\rVerifying 100%\rdone\n")
            << QStringList{"Verifying 10%", "Verifying 50%", "Verifying 100%", "done"};
        QTest::newRow("CR LF") << QByteArray("first\r\nsecond\r\n")
                               << QStringList{"first", "second"};
        QTest::newRow("invalid bytes replaced")
            << QByteArray("bad \xFF byte\nlone \xC3 lead\nok \xC3\xA9\n")
            << QStringList{QString("bad \uFFFD byte"), QString("lone \uFFFD lead"),
                           QString("ok \u00E9")};
        QTest::newRow("markup stays text")
            << QByteArray("<b>bold</b>\n") << QStringList{"<b>bold</b>"};
    }
    void output_lines() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        NodeDir dir("script_file=script.bin\nexit_after=0\n");
        QVERIFY(dir.write("script.bin", "--begin--\n" + bytes + "--end--\n"));
        DaemonWorker worker(quiet_poller(dir));
        WorkerRecorder rec(&worker);
        worker.start_daemon();
        QTRY_VERIFY(rec.has("cleared"));
        const int begin = rec.index("log: --begin--");
        const int end = rec.index("log: --end--");
        QVERIFY2(begin >= 0 && end > begin, qPrintable(rec.dump()));
        QStringList expected;
        for (const QString& l : lines)
            expected << "log: " + l;
        QCOMPARE(rec.events.mid(begin + 1, end - begin - 1), expected);
    }

    // Lines holding characters that would hide, split or reorder them: the console gets the
    // whole line, visibly, and the log's markers count only as the console shows them.
    void lines_read_as_shown_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("block");
        const QString cut = QStringLiteral("…");
        QTest::newRow("NUL before a height")
            << QByteArrayLiteral("before\0 height=900002\n")
            << QStringList{"log: before\\u0000 height=900002"} << 900002;
        QTest::newRow("NUL inside a marker")
            << QByteArrayLiteral("heig\0ht=77\n") << QStringList{"log: heig\\u0000ht=77"} << 0;
        QTest::newRow("zero-width space inside a marker")
            << QByteArray("heig\xE2\x80\x8Bht=77\n") << QStringList{"log: height=77"} << 77;
        QTest::newRow("warning for a line that begins with NUL")
            << QByteArrayLiteral("\0failed to bind\n")
            << QStringList{"log: \\u0000failed to bind", "error: ⚠️ \\u0000failed to bind"}
            << 0;
        QTest::newRow("line separator fakes a line")
            << QByteArray("peer=3 subver=x\xE2\x80\xA8[12:00:00] Daemon stopped cleanly.\n")
            << QStringList{"log: peer=3 subver=x\\u2028[12:00:00] Daemon stopped cleanly."} << 0;
        QTest::newRow("BOM and override")
            << QByteArray("\xEF\xBB\xBFnet: \xE2\x80\xAEpeer=3 height=12\n")
            << QStringList{"log: net: peer=3 height=12"} << 12;
        QTest::newRow("only format characters")
            << QByteArray("\xE2\x80\x8B\xEF\xBB\xBF\n") << QStringList{} << 0;
        QTest::newRow("grapheme joiner inside a height")
            << QByteArray("height=9\xCD\x8F"
                          "51000\n")
            << QStringList{"log: height=951000"} << 951000;
        QTest::newRow("grapheme joiner inside a marker")
            << QByteArray("fa\xCD\x8Filed\n") << QStringList{"log: failed", "error: ⚠️ failed"}
            << 0;
        QTest::newRow("selector behind a digit") << QByteArray("height=9\xEF\xB8\x8F"
                                                               "51000\n")
                                                 << QStringList{"log: height=951000"} << 951000;
        {
            // Marks with nothing to draw on, and what Qt's tables do not know, between a
            // height's digits: the console shows them, so the card and the console agree.
            QByteArray bytes;
            QStringList shown;
            for (char32_t cp : {0x0CBC, 0x0890, 0x0891, 0x0897, 0x05FF, 0x061D, 0x0F84, 0x1A60,
                                0x1D16E, 0x1D1AA, 0x1E94A, 0x11A47}) {
                bytes += "height=9" + QString::fromUcs4(&cp, 1).toUtf8() + "51000\n";
                shown << QStringLiteral("log: height=9%1%2")
                                 .arg(cp > 0xFFFF ? "\\U" : "\\u")
                                 .arg(QString::number(cp, 16).toUpper(), cp > 0xFFFF ? 8 : 4,
                                      QLatin1Char('0')) +
                             "51000";
            }
            QTest::newRow("marks and unknown code points inside a height") << bytes << shown << 9;
        }
        QTest::newRow("Hangul fillers and Braille blanks only")
            << QByteArray("\xE3\x85\xA4\xE3\x85\xA4 \xE2\xA0\x80\xEF\xBE\xA0\n") << QStringList{}
            << 0;
        QTest::newRow("blanks behind a BOM")
            << QByteArray("\xEF\xBB\xBF \t text\t\xC2\x85\n") << QStringList{"log: text"} << 0;
        QTest::newRow("tab and NEL inside") << QByteArray("a\tb\xC2\x85"
                                                          "c\n")
                                            << QStringList{"log: a b\\u0085c"} << 0;
        const int max = OutsideText::max_chars;
        QTest::newRow("height beyond what is shown")
            << QByteArray(max + 100, 'x') + " height=88\n"
            << QStringList{"log: " + QString(max, 'x') + cut} << 0;
        QTest::newRow("height cut at the end of what is shown")
            << QByteArray(max - 10, 'x') + " height=951000\n"
            << QStringList{"log: " + QString(max - 10, 'x') + " height=" + cut} << 0;
    }
    void lines_read_as_shown() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QFETCH(int, block);
        NodeDir dir("script_file=script.bin\nstart_height=0\nheaders_ahead=0\n"
                    "exit_after=0\n");
        QVERIFY(dir.write("script.bin", "--begin--\n" + bytes + "--end--\n"));
        DaemonWorker worker(quiet_poller(dir));
        WorkerRecorder rec(&worker);
        worker.start_daemon();
        QTRY_VERIFY(rec.has("cleared"));
        const int begin = rec.index("log: --begin--");
        const int end = rec.index("log: --end--");
        QVERIFY2(begin >= 0 && end > begin, qPrintable(rec.dump()));
        QStringList shown;
        for (const QString& e : rec.events.mid(begin + 1, end - begin - 1))
            if (e.startsWith("log: ") || e.startsWith("error: "))
                shown << e;
        QCOMPARE(shown, lines);
        QCOMPARE(worker.block_count(), block);
    }

    // A last line without a line end shows and counts however the output ends. The daemon
    // here is the process tests' helper, told what to do through its environment.
    void last_line_without_end_data() {
        QTest::addColumn<QByteArray>("helper");
        QTest::newRow("the output ends") << QByteArray("print\nFINAL height=777");
        QTest::newRow("a child of the daemon holds the output")
            << QByteArray("leftover\nFINAL height=777");
    }
    void last_line_without_end() {
        QFETCH(QByteArray, helper);
        NodeDir dir;
        QVERIFY(dir.remove("vedivuzo.exe") &&
                QFile::copy(QStringLiteral(CHILD_HELPER), dir.path("vedivuzo.exe")));
        qputenv("CHILDHELPER", helper);
        DaemonWorker worker(quiet_poller(dir));
        WorkerRecorder rec(&worker);
        worker.start_daemon();
        qunsetenv("CHILDHELPER");
        QTRY_VERIFY(rec.has("cleared"));
        QVERIFY2(rec.has("log: FINAL height=777"), qPrintable(rec.dump()));
        QCOMPARE(worker.block_count(), 777);
#ifndef Q_OS_WIN
        // The daemon's group goes with it; on Windows its job takes what it started.
        QTRY_COMPARE(dir.daemons(), 0);
#endif
    }

    // Heights only rise from the log; a warning follows its line and status.
    void log_lines_set_status() {
        NodeDir dir("script_file=script.bin\nstart_height=0\nheaders_ahead=0\nexit_after=0\n");
        QVERIFY(dir.write("script.bin", "tip height=120\n"
                                        "tip height=100\n"
                                        "Synchronizing blockheaders\n"
                                        "Failed to connect height=130\n"));
        DaemonWorker worker(quiet_poller(dir));
        WorkerRecorder rec(&worker);
        worker.start_daemon();
        QTRY_VERIFY(rec.has("cleared"));
        QCOMPARE(worker.block_count(), 130);
        const int failed = rec.index("log: Failed to connect height=130");
        QVERIFY2(failed > 0, qPrintable(rec.dump()));
        QCOMPARE(rec.events.mid(failed, 3),
                 (QStringList{"log: Failed to connect height=130", "status 130 0 0 syncing",
                              "error: ⚠️ Failed to connect height=130"}));
        QVERIFY(!rec.has_prefix("status 100 "));
    }

    // An over-long line reaches the classifier in pieces; a height cut off from its last
    // digits counts for nothing. cut: where the first piece ends, from the first digit on.
    void height_across_a_cut_data() {
        QTest::addColumn<int>("cut");
        QTest::addColumn<int>("height");
        QTest::newRow("inside height=") << -3 << 0;
        QTest::newRow("before the digits") << 0 << 0;
        QTest::newRow("after the first digit") << 1 << 0;
        QTest::newRow("inside the digits") << 4 << 0;
        QTest::newRow("right after the digits") << 6 << 0;
        QTest::newRow("after the digits") << 7 << 951000;
    }
    void height_across_a_cut() {
        QFETCH(int, cut);
        QFETCH(int, height);
        const QByteArray head = "UpdateTip: height=";
        // Zero-width spaces fill the piece but drop out of what is shown, so the height
        // stands well within the shown text while the reader's cut runs where the row says.
        const int fill = LineAssembler::max_line - head.size() - cut;
        QByteArray line;
        for (int i = 0; i < fill / 3; ++i)
            line += "\xE2\x80\x8B";
        line += QByteArray(fill % 3, 'x') + head + "951000 version=0x20000000\n";
        NodeDir dir("script_file=script.bin\nstart_height=0\nheaders_ahead=0\nexit_after=0\n");
        QVERIFY(dir.write("script.bin", line));
        DaemonWorker worker(quiet_poller(dir));
        WorkerRecorder rec(&worker);
        worker.start_daemon();
        QTRY_VERIFY(rec.has("cleared"));
        QVERIFY2(rec.has_prefix("log: " + QString(fill % 3, 'x') + "UpdateTip: "),
                 qPrintable(rec.dump()));
        QCOMPARE(worker.block_count(), height);
    }

    // A failing read ends the supervision: its line, then the daemon stopped and reaped,
    // then the report, which tells no exit code. A node that keeps writing is still stopped
    // cleanly: what it writes meanwhile is drained, so a full pipe never blocks its shutdown.
    void read_failure_stops_the_daemon_data() {
        QTest::addColumn<QByteArray>("conf");
        QTest::newRow("quiet node") << QByteArray();
        QTest::newRow("node in a flood") << QByteArray("flood_lines=1000000000\n");
    }
    void read_failure_stops_the_daemon() {
        QFETCH(QByteArray, conf);
        NodeDir dir(conf);
        DaemonWorker::Timing timing = quiet_poller(dir);
        // A node that could not shut down is killed long before a test would time out.
        timing.shutdown_limit_ms = 30000;
        DaemonWorker worker(timing);
        WorkerRecorder rec(&worker);
        bool reaped_when_stopped = false;
        connect(&worker, &DaemonWorker::status_changed, this, [&](const QString& status) {
            if (status == QLatin1String("stopped"))
                reaped_when_stopped = NodeDir::child_processes() == 0;
        });
        worker.start_daemon();
        const long long pid = worker.daemon_pid();
        QTRY_VERIFY(rec.has_prefix("log: ")); // the node is up
        worker.fail_next_read();
        QTRY_VERIFY_WITH_TIMEOUT(rec.has("cleared"), 60000);
        const int error = rec.index("error: Read error: injected fault");
        QVERIFY2(error > 0, qPrintable(rec.dump()));
        QVERIFY2(rec.events.mid(error + 1) == (QStringList{"state stopped", "cleared"}),
                 qPrintable(rec.dump()));
        QVERIFY(reaped_when_stopped);
        QVERIFY(!worker.running());
        QVERIFY(!NodeDir::alive(pid));
        // A clean shutdown removes the cookie; a kill leaves it behind.
        QVERIFY(!QFile::exists(dir.path(QStringLiteral(".cookie"))));
    }

    // Starting again while the node shuts down launches nothing: never two nodes on one data
    // directory. Once the report is in, a new run starts, and nothing of the first touches it.
    void restart_waits_for_the_end() {
        NodeDir dir("term_delay=1\n");
        DaemonWorker worker(quiet_poller(dir));
        WorkerRecorder rec(&worker);
        worker.start_daemon();
        const long long first = worker.daemon_pid();
        QTRY_VERIFY(rec.has_prefix("log: ")); // the node is up
        worker.stop_daemon();
        const int stopping = rec.events.size();
        worker.start_daemon();
        QCOMPARE(rec.events.size(), stopping);
        QCOMPARE(worker.daemon_pid(), first);
        QTRY_VERIFY_WITH_TIMEOUT(rec.has("cleared"), 20000);
        QVERIFY(!NodeDir::alive(first));

        worker.start_daemon();
        const int restart = rec.index("state starting", stopping);
        QVERIFY(restart > 0);
        QTRY_VERIFY(rec.index_prefix("log: ", restart) > 0);
        QTRY_COMPARE(NodeDir::thread_names().count("LogReader"), 1);
        QCoreApplication::processEvents();
        QVERIFY(worker.running());
        QCOMPARE(rec.index("state stopped", restart), -1);
        QCOMPARE(rec.index("cleared", restart), -1);
        QCOMPARE(dir.daemons(), 1);
        worker.stop_daemon();
    }

    // A start step's status follows the line that named it, before the lines after it: a step
    // never comes after a later line, such as a read error's that ends the run.
    void start_step_follows_its_line() {
        NodeDir dir("script_file=script.txt\n");
        QVERIFY(dir.write(QStringLiteral("script.txt"),
                          "init message: Pruning blockstore\xE2\x80\xA6\nafter the step\n"));
        DaemonWorker worker(quiet_poller(dir));
        WorkerRecorder rec(&worker);
        int step = -1; // the step's status among the recorded events
        connect(&worker, &DaemonWorker::status_update, this, [&](const StatusSnapshot& s) {
            if (step < 0 && s.step == QLatin1String("Pruning blockstore"))
                step = rec.events.size() - 1;
        });
        worker.start_daemon();
        QTRY_VERIFY(rec.has(QStringLiteral("log: after the step")));
        QVERIFY2(step > 0, qPrintable(rec.dump()));
        QCOMPARE(rec.events.at(step - 1),
                 QStringLiteral("log: init message: Pruning blockstore\u2026"));
        worker.stop_daemon();
        QTRY_VERIFY_WITH_TIMEOUT(rec.has("cleared"), 20000);
    }

    // A stop call still under way when the node has ended is cut short, and the run's report
    // waits for it: late, it would stop the next node, which listens on the same port. Here
    // the client is held up past the node's end.
    void late_stop_call_spares_the_next_node() {
        NodeDir dir("term_delay=1\nclient_delay=3\nclient_log=calls.log\n");
        DaemonWorker worker(quiet_poller(dir));
        WorkerRecorder rec(&worker);
        worker.start_daemon();
        QTRY_VERIFY(rec.has_prefix("log: ")); // the node is up
        worker.stop_daemon();
        QTRY_VERIFY_WITH_TIMEOUT(rec.has("cleared"), 20000);
        QFile calls(dir.path(QStringLiteral("calls.log")));
        QVERIFY(calls.open(QIODevice::ReadOnly));
        QVERIFY(calls.readAll().split('\n').contains("stop"));
        QVERIFY(NodeDir::daemons_from(dir.path(), QStringLiteral("quarnel-cli.exe")).isEmpty());

        // The next node, on the same port, runs until its own stop.
        const int restart = rec.events.size();
        worker.start_daemon();
        QTRY_VERIFY(rec.index_prefix("log: ", restart) > 0);
        QCOMPARE(dir.daemons(), 1);
        QCOMPARE(rec.index("state stopped", restart), -1);
        worker.stop_daemon();
        QTRY_VERIFY_WITH_TIMEOUT(rec.index("cleared", restart) > 0, 20000);
    }

    void threads_are_named_and_joined() {
        NodeDir dir;
        long long pid;
        {
            DaemonWorker worker(quiet_poller(dir));
            worker.start_daemon();
            pid = worker.daemon_pid();
            QTRY_VERIFY(NodeDir::thread_names().contains("LogReader"));
            QTRY_VERIFY(NodeDir::thread_names().contains("LogPipe"));
            QTRY_VERIFY(NodeDir::thread_names().contains("RPCPoller"));
        } // destroyed while running: the daemon is stopped and every thread joined
        QVERIFY(!NodeDir::alive(pid));
        // A joined thread's function has returned; the system drops its entry a moment later.
        QTRY_VERIFY(!NodeDir::thread_names().contains("LogReader"));
        QTRY_VERIFY(!NodeDir::thread_names().contains("LogPipe"));
        QTRY_VERIFY(!NodeDir::thread_names().contains("RPCPoller"));
    }

    // A daemon that can't be tied to the dashboard still runs, and the console says it could
    // outlive the dashboard. Last of all: this process stays in the job it joins here.
    // A dashboard started inside a job of someone else's, which the dashboard's own job can't
    // take children of, as on an older Windows: the daemon still goes into a kill-on-close
    // job of its own, so there is no warning and nothing of the node is left after a stop.
    void daemon_tied_inside_a_foreign_job() {
#ifndef Q_OS_WIN
        QSKIP("On Linux the tie is the node guard, whose loss test_guard covers");
#else
        NodeDir dir("spawn=" CHILD_HELPER " sleep\n");
        DaemonWorker worker(quiet_poller(dir));
        WorkerRecorder rec(&worker);
        // The dashboard's job takes a first daemon while this process is in no job ...
        worker.start_daemon();
        worker.stop_daemon();
        QTRY_VERIFY_WITH_TIMEOUT(!worker.stopping(), 20000);
        // ... but no child of a process that has joined another job since.
        const HANDLE outer = CreateJobObjectW(nullptr, nullptr);
        QVERIFY(AssignProcessToJobObject(outer, GetCurrentProcess()));
        const int from = rec.events.size();
        worker.start_daemon();
        QVERIFY(worker.running());
        QTRY_VERIFY(rec.index_prefix("log: ", from) > 0);
        for (const QString& e : rec.events)
            QVERIFY2(!e.startsWith("error: ⚠️ "), qPrintable(rec.dump()));
        const long long pid = worker.daemon_pid();
        QList<long long> members;
        QVERIFY(QTest::qWaitFor([&] { return (members = NodeDir::group_members(pid)).size() >= 2; },
                                20000));
        worker.stop_daemon();
        for (long long p : members)
            QTRY_VERIFY_WITH_TIMEOUT(!NodeDir::alive(p), 20000);
#endif
    }
};

QTEST_GUILESS_MAIN(TestWorker)
#include "test_worker.moc"
