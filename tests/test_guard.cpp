// The supervisor with the node guard running, as the program runs it: a node that detaches
// itself is still the run's node.
#include "guard/nodeguard.h"
#include "nodedir.h"
#include "run/daemonworker.h"
#include "workerrecorder.h"

#include <QtTest>

class TestGuard : public QObject {
    Q_OBJECT
private slots:
    // The process that was started ends at once and its detached copy serves on. While that
    // copy runs the run is not over: no exit line, no "stopped". Its own end is what the
    // exit report tells, once nothing of the node runs. A copy that leaves the group only
    // after the started process has ended (glibc's daemon(), `setsid -f`) is not taken for
    // something the node left behind.
    void detached_node_is_the_run_data() {
        QTest::addColumn<QByteArray>("conf");
        QTest::addColumn<QString>("end"); // "stop" or "itself"
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("wrapped"); // started through `exec setsid -f ./real-daemon`
        QTest::addColumn<int>("runs");
        QTest::newRow("stopped") << QByteArray("detach=1\n") << "stop"
                                 << "info: Daemon stopped cleanly." << false << 1;
        QTest::newRow("ends by itself")
            << QByteArray("detach=1\nexit_after=2\nexit_code=3\n") << "itself"
            << "error: Daemon exited with code 3" << false << 1;
        // What it leaves in its own group is ended with it, though it ignores the request.
        QTest::newRow("ends by itself, leaving a child")
            << QByteArray("detach=1\nexit_after=2\n"
                          "spawn=/bin/sh -c \"trap '' TERM; exec /bin/sleep 300\"\n")
            << "itself"
            << "info: Daemon stopped cleanly." << false << 1;
        QTest::newRow("leaves after its starter ended, stopped")
            << QByteArray("detach=fast\n") << "stop"
            << "info: Daemon stopped cleanly." << false << 1;
        QTest::newRow("leaves after its starter ended, ends by itself")
            << QByteArray("detach=fast\nexit_after=2\nexit_code=3\n") << "itself"
            << "error: Daemon exited with code 3" << false << 1;
        QTest::newRow("setsid -f, ten starts and stops")
            << QByteArray() << "stop"
            << "info: Daemon stopped cleanly." << true << 10;
    }
    void detached_node_is_the_run() {
#ifdef Q_OS_WIN
        QSKIP("Windows has no detaching; its job holds whatever the node starts");
#else
        QFETCH(QByteArray, conf);
        QFETCH(QString, end);
        QFETCH(QString, line);
        QFETCH(bool, wrapped);
        QFETCH(int, runs);
        NodeDir dir(conf);
        const QString program = wrapped ? "real-daemon" : "vedivuzo.exe";
        if (wrapped) {
            QVERIFY(QFile::rename(dir.path("vedivuzo.exe"), dir.path(program)));
            QVERIFY(dir.write("vedivuzo.exe", "#!/bin/sh\nexec setsid -f ./real-daemon \"$@\"\n"));
            QVERIFY(QFile::setPermissions(dir.path("vedivuzo.exe"),
                                          QFile::ReadOwner | QFile::ExeOwner));
        }
        const auto daemons = [&] { return NodeDir::daemons_from(dir.path(), program); };
        DaemonWorker::Timing timing;
        timing.first_wait_ms = 600000;
        DaemonWorker worker(dir.on_port(timing));
        for (int run = 0; run < runs; ++run) {
            WorkerRecorder rec(&worker);
            int left_when_stopped = -1;
            const auto watch =
                connect(&worker, &DaemonWorker::status_changed, this, [&](const QString& state) {
                    if (state == "stopped" && left_when_stopped < 0)
                        left_when_stopped = daemons().size();
                });
            worker.start_daemon();
            const long long started = worker.daemon_pid();
            QTRY_VERIFY2(!NodeDir::alive(started) && daemons().size() == 1 &&
                             NodeDir::stat_fields(QString::number(daemons().first())).value(3) ==
                                 QByteArray::number(daemons().first()),
                         qPrintable(rec.dump()));
            const long long detached = daemons().first();
            QVERIFY(detached != started);
            // Its lines still come in, and it still counts as running.
            const int seen = rec.events.size();
            QTRY_VERIFY(rec.index_prefix("log: ", seen) >= 0);
            QVERIFY(worker.running());
            QVERIFY2(!rec.has("state stopped") && !rec.has_prefix("info: Daemon") &&
                         !rec.has_prefix("error: Daemon"),
                     qPrintable(rec.dump()));

            if (end == "stop")
                worker.stop_daemon();
            QTRY_VERIFY_WITH_TIMEOUT(rec.has("state stopped"), 20000);
            disconnect(watch);
            QCOMPARE(left_when_stopped, 0);
            QTRY_VERIFY(rec.has(line));
            QCOMPARE(rec.count(line), 1);
            QVERIFY(rec.index(line) < rec.index("state stopped"));
            QCOMPARE(daemons().size(), 0);
            QTRY_VERIFY(NodeDir::group_members(detached).isEmpty());
            QTRY_VERIFY(!worker.stopping());
        }
#endif
    }

    // Last: it ends this process's guard. A start without it says so once and runs all the
    // same, tied as an unguarded child is.
    void lost_guard_is_one_warning() {
#ifdef Q_OS_WIN
        QSKIP("The guard is the Linux form of the dashboard's job");
#else
        QList<long long> guards;
        for (long long pid : NodeDir::child_pids())
            if (NodeDir::stat_fields(QString::number(pid)).value(0) != "Z")
                guards << pid;
        QCOMPARE(guards.size(), 1);
        QCOMPARE(::kill(static_cast<pid_t>(guards.first()), SIGKILL), 0);
        QTRY_VERIFY(!NodeDir::alive(guards.first()));

        NodeDir dir;
        DaemonWorker::Timing timing;
        timing.first_wait_ms = 600000;
        DaemonWorker worker(dir.on_port(timing));
        WorkerRecorder rec(&worker);
        worker.start_daemon();
        QVERIFY(worker.running());
        QCOMPARE(
            rec.events.mid(0, 3),
            QStringList({"state starting", "info: Starting quarneld...",
                         "error: ⚠️ The node may outlive the dashboard: the guard has ended"}));
        QCOMPARE(rec.index_prefix("error: ", 3), -1);
        QCOMPARE(dir.daemons(), 1);
        worker.stop_daemon();
        QTRY_COMPARE_WITH_TIMEOUT(dir.daemons(), 0, 20000);
#endif
    }
};

int main(int argc, char** argv) {
    NodeGuard::start(); // before Qt starts any thread, as the program does
    QCoreApplication app(argc, argv);
    TestGuard test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_guard.moc"
