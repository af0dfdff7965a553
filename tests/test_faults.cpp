// What the user sees, and what is left behind, when things go wrong: a dashboard ended by a
// signal, a user hammering the buttons, a line with no end, peers sending markup.
#include "heldprocesses.h"
#include "nodedir.h"
#include "ownsettings.h"
#include "ui/fontsetup.h"
#include "ui/mainwindow.h"
#include "ui/peeritem.h"
#include "ui/peerstable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

#include <algorithm>
#include <memory>
#ifdef Q_OS_WIN
#include <windows.h>

#include <psapi.h>
#endif

namespace {

#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
long peak_rss_mb() {
#ifdef Q_OS_WIN
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return -1;
    return static_cast<long>(counters.PeakWorkingSetSize >> 20);
#else
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong() / 1024;
    return -1;
#endif
}
#endif

QString last_console_line(MainWindow& w) {
    return w.findChild<QPlainTextEdit*>(QStringLiteral("console"))->document()->lastBlock().text();
}

#ifdef Q_OS_WIN
long long session(long long) {
    return -1;
}

// Windows keeps no tree once a parent has gone; the job holds the node instead.
QList<long long> descendants(long long) {
    return {};
}
#else
long long session(long long pid) {
    const QList<QByteArray> f = NodeDir::stat_fields(QString::number(pid));
    return f.size() > 3 ? f[3].toLongLong() : -1;
}

// The processes below pid, found through their parents.
QList<long long> descendants(long long pid) {
    QMultiHash<long long, long long> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QList<QByteArray> f = NodeDir::stat_fields(entry);
        if (f.size() > 1)
            children.insert(f[1].toLongLong(), entry.toLongLong());
    }
    QList<long long> found = children.values(pid);
    for (int i = 0; i < found.size(); ++i)
        found << children.values(found[i]);
    return found;
}
#endif

// The node has taken its stop: its RPC server no longer accepts connections.
bool rpc_closed(const NodeDir& dir) {
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(dir.port()));
    return !probe.waitForConnected(1000);
}

// On the directory's port: the stop asks that node.
DaemonWorker::Timing quiet_poller(const NodeDir& dir) {
    DaemonWorker::Timing t;
    t.first_wait_ms = 600000;
    return dir.on_port(t);
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        static QTemporaryDir settings; // the windows here never meet the user's settings
        OwnSettings::use(settings.path());
        FontSetup::install_substitutes();
        QApplication::setQuitOnLastWindowClosed(false);
    }

    // However the dashboard dies, its node is asked to stop first, and once the clean-shutdown
    // limit has passed, all of it is killed: a node that ignores the request, a child of the
    // node's that ignores it, a node that detached itself. Nothing of it is left, the guard
    // and its keeper included. Once the node itself has ended, what it left gets 5 s.
    void dashboard_death_ends_the_node_data() {
        QTest::addColumn<int>("sig");
        QTest::addColumn<QByteArray>("conf");
        QTest::addColumn<int>("processes"); // of the node, once it has settled
        QTest::addColumn<bool>("clean");    // the node itself shuts down cleanly
        QTest::addColumn<int>("limit_ms");
#ifdef Q_OS_WIN
        // No signals: the dashboard is terminated, and its job takes the node at once.
        QTest::newRow("terminated") << 0 << QByteArray() << 1 << false << 3000;
#else
        const QByteArray stubborn_child =
            "spawn=/bin/sh -c \"trap '' TERM; exec /bin/sleep 300\"\n";
        const struct {
            const char* name;
            QByteArray conf;
            int processes;
            bool clean;
        } nodes[] = {
            {"node ignoring the request", "ignore_term=1\n", 1, false},
            {"child ignoring the request", stubborn_child, 2, true},
            {"detached node", "detach=1\n", 1, true},
        };
        const struct {
            int number;
            const char* name;
        } sigs[] = {{SIGKILL, "KILL"}, {SIGTERM, "TERM"}, {SIGINT, "INT"}, {SIGHUP, "HUP"}};
        for (const auto& sig : sigs)
            for (const auto& node : nodes)
                QTest::addRow("%s, %s", sig.name, node.name)
                    << sig.number << node.conf << node.processes << node.clean << 3000;
        // The node stops at once; what it leaves does not wait out the limit.
        QTest::newRow("KILL, child ignoring the request, long limit")
            << SIGKILL << stubborn_child << 2 << true << 600000;
        QTest::newRow("KILL, detached node's child ignoring the request, long limit")
            << SIGKILL << "detach=1\n" + stubborn_child << 2 << true << 600000;
#endif
    }
    void dashboard_death_ends_the_node() {
        QFETCH(int, sig);
        QFETCH(QByteArray, conf);
        QFETCH(int, processes);
        QFETCH(bool, clean);
        QFETCH(int, limit_ms);
        constexpr int leftover_grace_ms = 5000;
        NodeDir dir(conf);
        QProcess host;
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        host.start(QStringLiteral(FAULT_HOST),
                   {QString::number(dir.port()), QString::number(limit_ms)});
        QVERIFY(host.waitForReadyRead(20000));
        auto node = [&] {
            QList<long long> pids;
            for (long long pid : dir.daemon_pids())
#ifdef Q_OS_WIN
                pids << pid;
#else
                pids << NodeDir::group_members(pid);
#endif
            return pids;
        };
        // A detached node leads a session of its own; the process that was started has ended.
        const bool detaches = conf.startsWith("detach");
        // One look at the daemons per try: a detaching node changes them between two looks.
        long long daemon = 0;
        // Unsettled, what there is: no node at all, one without its child, or the port unused.
        auto seen = [&] {
            QStringList members;
            for (long long pid : node())
                members << QString::number(pid);
            return QStringLiteral("daemons: %1; node: %2; RPC port %3")
                .arg(dir.daemon_pids().size())
                .arg(members.join(QLatin1Char(' ')),
                     rpc_closed(dir) ? QStringLiteral("closed") : QStringLiteral("open"));
        };
        bool settled = false;
        QTRY_VERIFY2_WITH_TIMEOUT(
            [&] {
                const QList<long long> pids = dir.daemon_pids();
                daemon = pids.size() == 1 ? pids.first() : 0;
                settled = daemon != 0 && node().size() == processes &&
                          (!detaches || session(daemon) == daemon);
                return settled;
            }(),
            qPrintable(settled ? QString() : seen()), 20000);
        const QList<long long> left = descendants(host.processId()) + node();
        QVERIFY(left.contains(daemon));

#ifdef Q_OS_WIN
        Q_UNUSED(sig);
        host.kill();
        QVERIFY(host.waitForFinished(5000));
#else
        ::kill(static_cast<pid_t>(host.processId()), sig);
        QVERIFY(host.waitForFinished(5000));
        // Asked, not killed: one that does not stop is given the limit.
        if (!clean)
            QVERIFY(NodeDir::alive(daemon));
#endif
        QTRY_VERIFY_WITH_TIMEOUT(
            std::none_of(left.begin(), left.end(), [](long long p) { return NodeDir::alive(p); }),
            (clean ? std::min(limit_ms, leftover_grace_ms) : limit_ms) + 10000);
        // A clean shutdown removes the cookie; a kill leaves it behind.
        QCOMPARE(QFile::exists(dir.path(QStringLiteral(".cookie"))), !clean);
    }

    // Killed while its node shuts down, the dashboard leaves nothing: the node finishes its
    // shutdown and ends.
    void killed_while_shutting_down_ends_the_node() {
        NodeDir dir("term_delay=3\n");
        QProcess host;
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        host.start(QStringLiteral(FAULT_HOST), {QString::number(dir.port()), "600000", "close"});
        QByteArray line;
        QVERIFY(QTest::qWaitFor(
            [&] {
                while (host.canReadLine() && line != "closing")
                    line = host.readLine().trimmed();
                return line == "closing";
            },
            20000));
        const QList<long long> node = dir.daemon_pids();
        QCOMPARE(node.size(), 1);
        // Killed once its stop call is over: a client the system is still creating when its
        // dashboard dies could miss the job that ends it with the dashboard on Windows.
        QTRY_VERIFY_WITH_TIMEOUT(
            NodeDir::daemons_from(dir.path(), QStringLiteral("quarnel-cli.exe")).isEmpty() &&
                rpc_closed(dir),
            20000);
        host.kill();
        QVERIFY(host.waitForFinished(5000));
        QTRY_VERIFY_WITH_TIMEOUT(!NodeDir::alive(node.first()), 15000);
        QCOMPARE(dir.daemons(), 0);
    }

    // Closed while the node runs, the program stays until the node has ended, then exits
    // with the event loop's code.
    void closed_dashboard_exits_after_its_node() {
        NodeDir dir("term_delay=2\n");
        QProcess host;
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        host.start(QStringLiteral(FAULT_HOST), {QString::number(dir.port()), "600000", "close"});
        QVERIFY(host.waitForFinished(60000));
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QCOMPARE(host.exitCode(), 0);
        // "started", "closing", then the console's last line.
        const QList<QByteArray> out = host.readAllStandardOutput().trimmed().split('\n');
        QVERIFY(out.size() >= 3);
        QCOMPARE(out[out.size() - 2].trimmed(), QByteArray("closing"));
        QVERIFY2(out.last().trimmed().endsWith("] Daemon stopped cleanly."),
                 out.last().constData());
        QCOMPARE(dir.daemons(), 0);
    }

    // A 100 MB line without an end is shown in bounded pieces and the node's log goes on.
    // It runs before the start and stop cycles, whose still sleeping pollers would count in
    // the peak where threads are dear (a live thread takes about 1 MB under wine).
    void endless_line_keeps_memory_bounded() {
        NodeDir dir("long_line=100000000\n");
        MainWindow window(quiet_poller(dir));
        window.show();
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("connect_btn")),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(last_console_line(window).contains("UpdateTip"), 60000);
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
        // Sanitizers keep shadow memory and freed blocks; the bound holds for the real build.
        const long peak = peak_rss_mb();
        QVERIFY2(peak >= 0 && peak < 200, qPrintable(QString::number(peak)));
#endif
        auto* console = window.findChild<QPlainTextEdit*>(QStringLiteral("console"));
        QVERIFY(console->document()->blockCount() <= 500);
        window.close();
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 20000);
        QCOMPARE(dir.daemons(), 0);
    }

    // As fast as the buttons allow: never two daemons, and no run's report touches the next.
    void start_stop_cycles() {
        NodeDir dir;
        MainWindow window(quiet_poller(dir));
        window.show();
        auto* start = window.findChild<QPushButton*>(QStringLiteral("connect_btn"));
        auto* stop = window.findChild<QPushButton*>(QStringLiteral("disconnect_btn"));
        // Under wine a start fails now and then in wine's own set-up of the new process (2 in
        // some 6000 here); the line says so, and that is no fault of ours.
        int wine_failures = 0;
        for (int i = 0; i < 200; ++i) {
            QTRY_VERIFY(start->isEnabled());
            QTest::mouseClick(start, Qt::LeftButton);
            const QString line = last_console_line(window);
            if (!stop->isEnabled() &&
                line.contains(QLatin1String("under wine: the new process ended in wine's own "
                                            "start-up"))) {
                qWarning("not ours: %s", qPrintable(line));
                QVERIFY2(++wine_failures <= 3, "wine fails too many starts");
                continue;
            }
            QVERIFY2(stop->isEnabled(), qPrintable(line));
            QVERIFY(dir.daemons() <= 1);
            QTest::mouseClick(stop, Qt::LeftButton);
            QVERIFY(!stop->isEnabled());
        }
        // Start comes back once the node has ended.
        QTRY_VERIFY(start->isEnabled());
        QTest::mouseClick(start, Qt::LeftButton);
        // This poller never asks, so the node stays starting.
        QCOMPARE(start->text(), QStringLiteral("◐ Starting…"));
        QVERIFY2(!start->isEnabled(), qPrintable(last_console_line(window)));
        // Every earlier run's reader has ended and reported; this run is untouched.
        QTRY_COMPARE(NodeDir::thread_names().count("LogReader"), 1);
        QCoreApplication::processEvents();
        QVERIFY(stop->isEnabled());
        QVERIFY(!start->isEnabled());
        QCOMPARE(dir.daemons(), 1);
        window.close();
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 20000);
        QCOMPARE(dir.daemons(), 0);
        QTRY_VERIFY(!NodeDir::thread_names().contains("LogReader"));
    }

    // A child of the node's own, one that keeps writing into the node's output or a silent
    // one: however the node ends, nothing of it is left and the window closes at once.
    void node_children_end_with_it_data() {
        QTest::addColumn<QByteArray>("conf");
        QTest::addColumn<QString>("end"); // "stop", "itself" or "close"
        QTest::addColumn<int>("runs");
#ifdef Q_OS_WIN
        const QByteArray helper = "spawn=" CHILD_HELPER;
        const QByteArray writing = helper + " tick\n";
        const QByteArray silent = helper + " sleep\n";
#else
        const QByteArray writing = "spawn=/bin/sh -c \"while :; do echo tick; sleep 0.02; done\"\n";
        const QByteArray silent = "spawn=/bin/sleep 300\n";
#endif
        QTest::newRow("writing child, stop, close") << writing << "stop" << 1;
        QTest::newRow("writing child, five starts and stops") << writing << "stop" << 5;
        QTest::newRow("writing child, exit by itself") << writing + "exit_after=1\n"
                                                       << "itself" << 1;
        QTest::newRow("silent child, stop") << silent << "stop" << 1;
        QTest::newRow("silent child, close while running") << silent << "close" << 1;
    }
    void node_children_end_with_it() {
        QFETCH(QByteArray, conf);
        QFETCH(QString, end);
        QFETCH(int, runs);
        NodeDir dir(conf);
        auto window = std::make_unique<MainWindow>(quiet_poller(dir));
        window->show();
        auto* start = window->findChild<QPushButton*>(QStringLiteral("connect_btn"));
        auto* stop = window->findChild<QPushButton*>(QStringLiteral("disconnect_btn"));
        // Under wine a list of processes misses one now and then: the members are taken from
        // it once and then watched.
        QList<long long> members;
        HeldProcesses held;
        long long pid = -1;
        const auto ended = [&] {
#ifdef Q_OS_WIN
            // An ended node's id may already be another's, and with it the list of its children.
            return held.ended();
#else
            return held.ended() && NodeDir::group_members(pid).isEmpty();
#endif
        };
        for (int run = 0; run < runs; ++run) {
            QTRY_VERIFY(start->isEnabled());
            QTest::mouseClick(start, Qt::LeftButton);
            QCOMPARE(dir.daemons(), 1);
            pid = dir.daemon_pids().first();
            // The node leads a process group (on Windows: a job) that holds its child.
            QVERIFY(QTest::qWaitFor(
                [&] { return (members = NodeDir::group_members(pid)).size() >= 2; }, 20000));
            held.hold(members);
            if (end == "stop") {
                QTest::mouseClick(stop, Qt::LeftButton);
                QTRY_VERIFY(ended());
            }
        }
        if (end == "itself") {
            QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), 15000);
            QVERIFY(!stop->isEnabled());
            QTRY_VERIFY(ended());
            QCOMPARE(NodeDir::child_processes(), 0); // reaped
        }
        // While running, the window closes once the node has ended.
        QElapsedTimer closing;
        closing.start();
        window->close();
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 10000);
        window.reset();
        // Closing waited on the grandchild for good before; it now takes the grace period.
        QVERIFY2(closing.elapsed() < 5000, qPrintable(QString::number(closing.elapsed())));
        QTRY_VERIFY(ended());
        QCOMPARE(NodeDir::child_processes(), 0);
    }

    // Peer strings are text: tags show as typed and a long version never widens its column.
    void hostile_peers_stay_text() {
        NodeDir dir("peers=hostile\n");
        DaemonWorker::Timing t;
        t.first_wait_ms = 200;
        MainWindow window(dir.on_port(t));
        window.resize(1000, 700);
        window.show();
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("connect_btn")),
                          Qt::LeftButton);
        auto* table = window.findChild<PeersTable*>(QStringLiteral("peers_view"));
        const QAbstractItemModel* model = table->model();
        QTRY_VERIFY_WITH_TIMEOUT(model->rowCount() >= 5, 20000);
        QCOMPARE(model->columnCount(), 4);
        QStringList shown;
        for (int row = 0; row < model->rowCount(); ++row) {
            for (int c = 0; c < 4; ++c)
                for (QChar ch : model->index(row, c).data().toString())
                    QVERIFY(ch.category() != QChar::Other_Control);
            // Drawn in its column, as wide as ever, as plain text.
            const QRect version = PeerItem::cell_rect(table->row_rect(row), 2);
            QCOMPARE(version.width(), 150);
            shown << PeerItem::elided(2, model->index(row, 2).data().toString(), version.width());
        }
        QVERIFY2(shown.contains("<b>bold<"), qPrintable(shown.join('|')));
        QVERIFY2(shown.contains("<img src=x>"), qPrintable(shown.join('|')));
        window.close();
    }
};

QTEST_MAIN(TestFaults)
#include "test_faults.moc"
