// The RPC poller end to end: the real client against the real development node.
#include "nodedir.h"
#include "run/daemonworker.h"
#include "workerrecorder.h"

#include <QtTest>

namespace {

DaemonWorker::Timing fast_poll(int call_limit_ms = 4000) {
    DaemonWorker::Timing t;
    t.first_wait_ms = 300;
    t.cycle_pause_ms = 300;
    t.call_limit_ms = call_limit_ms;
    return t;
}

} // namespace

class TestPoller : public QObject {
    Q_OBJECT
private slots:
    void cycle_fills_status_and_peers() {
        NodeDir dir("peers=fixed\nrpc_blocks=99\nrpc_headers=100\n");
        DaemonWorker worker(dir.on_port(fast_poll()));
        WorkerRecorder rec(&worker);
        worker.start_daemon();
        QTRY_VERIFY_WITH_TIMEOUT(rec.has_prefix("peers "), 15000);
        QVERIFY2(rec.has("status 99 0 0 syncing"), qPrintable(rec.dump()));
        QCOMPARE(rec.last_peers, (PeerList{{"203.0.113.7", "outbound", "Quarnel:1.4.2", 2},
                                           {"2001:db8::7", "inbound", "Quarnel:1.4.1", 1},
                                           {"198.51.100.23", "outbound", "Quarnel:1.3.0", 60}}));
        QCOMPARE(worker.peer_count(), 3);
        // The next cycle's status carries the peer count of the last peer query.
        QTRY_VERIFY_WITH_TIMEOUT(rec.has("status 99 3 0 syncing"), 15000);
        worker.stop_daemon();
    }

    void synced_when_blocks_reach_headers() {
        NodeDir dir("peers=none\nrpc_blocks=100\nrpc_headers=absent\n");
        DaemonWorker worker(dir.on_port(fast_poll()));
        WorkerRecorder rec(&worker);
        worker.start_daemon();
        QTRY_VERIFY_WITH_TIMEOUT(rec.has("peers 0"), 15000);
        QVERIFY2(rec.has("status 100 0 1"), qPrintable(rec.dump()));
        QVERIFY(worker.is_synced());
        worker.stop_daemon();
    }

    // A node that logs nothing runs once it answers: its first chain state marks it running.
    void silent_node_runs_at_first_poll() {
        NodeDir dir("silent=1\npeers=none\nrpc_blocks=7\nrpc_headers=7\n");
        DaemonWorker worker(dir.on_port(fast_poll()));
        WorkerRecorder rec(&worker);
        worker.start_daemon();
        QTRY_VERIFY_WITH_TIMEOUT(rec.has("state running"), 15000);
        const int running = rec.index("state running");
        QCOMPARE(rec.events.mid(running - 2, 4),
                 (QStringList{"state starting", "info: Starting quarneld...", "state running",
                              "status 7 0 1"}));
        QTRY_VERIFY_WITH_TIMEOUT(rec.count("status 7 0 1") >= 2, 15000);
        QCOMPARE(rec.count("state running"), 1);
        QVERIFY(!rec.has_prefix("log: "));
        worker.stop_daemon();
    }

    // Each failure and the line it leaves; none ends the polling.
    void failures_data() {
        QTest::addColumn<QByteArray>("conf");
        QTest::addColumn<QString>("line");
        QTest::newRow("invalid JSON")
            << QByteArray("rpc_answer=invalid_json\n") << "error: ⚠️ RPC error: invalid JSON";
        QTest::newRow("wrong shape") << QByteArray("rpc_answer=wrong_shape\n")
                                     << "error: ⚠️ RPC error: getblockchaininfo did not answer";
        QTest::newRow("blocks beyond 32 bits")
            << QByteArray("rpc_blocks=5000000000\n") << "error: ⚠️ RPC error: 'blocks'";
        QTest::newRow("timeout") << QByteArray("rpc_delay=30\n")
                                 << "error: ⚠️ RPC timeout — nodo ocupado";
        QTest::newRow("output too large")
            << QByteArray("client_output_bytes=17000000\n")
            << "error: ⚠️ RPC error: client output exceeds 16 MiB";
    }
    void failures() {
        QFETCH(QByteArray, conf);
        QFETCH(QString, line);
        NodeDir dir(conf);
        {
            DaemonWorker worker(dir.on_port(fast_poll(1500)));
            WorkerRecorder rec(&worker);
            worker.start_daemon();
            QTRY_VERIFY_WITH_TIMEOUT(rec.has_prefix(line), 20000);
            const int first = rec.index_prefix(line);
            QTRY_VERIFY_WITH_TIMEOUT(rec.index_prefix(line, first + 1) > first, 20000);
            QVERIFY(!rec.has_prefix("peers "));
            worker.stop_daemon();
        } // a node too busy to answer its stop in time is killed here, a bounded time later
        // A client killed at its limit is reaped like any other.
        QTRY_COMPARE(NodeDir::child_processes(), 0);
    }

    // A client that exits non-zero ends the cycle without a line.
    void nonzero_exit_is_quiet_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("status");
        QTest::newRow("getblockchaininfo") << "getblockchaininfo" << false;
        QTest::newRow("getpeerinfo") << "getpeerinfo" << true;
    }
    void nonzero_exit_is_quiet() {
        QFETCH(QString, method);
        QFETCH(bool, status);
        NodeDir dir("rpc_blocks=42\nrpc_headers=42\nclient_log=calls\nclient_fail=" +
                    method.toLatin1() + "\n");
        DaemonWorker worker(dir.on_port(fast_poll()));
        WorkerRecorder rec(&worker);
        worker.start_daemon();
        // The calls themselves, not the time they take: once the third has begun, the poller
        // has handled the first two, and what they sent the GUI thread waits in its queue.
        // (The log's statuses can't count them: a status the GUI thread has not taken yet is
        // replaced by a newer one, so how many arrive depends on the machine's load.)
        const auto calls = [&] {
            QFile log(dir.path("calls"));
            return log.open(QIODevice::ReadOnly)
                       ? QString::fromLatin1(log.readAll()).split('\n', Qt::SkipEmptyParts)
                       : QStringList();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(calls().count(method) >= 3, qPrintable(rec.dump()), 60000);
        QCoreApplication::processEvents();
        QVERIFY2(!rec.has_prefix("peers "), qPrintable(rec.dump()));
        QVERIFY2(!rec.has_prefix("error: ⚠️ RPC"), qPrintable(rec.dump()));
        QCOMPARE(rec.count("status 42 0 1") >= 2, status);
        QCOMPARE(rec.has_prefix("status 42 "), status);
        // A failed chain query ends the cycle before the peers are asked for.
        QCOMPARE(calls().contains("getpeerinfo"), status);
        worker.stop_daemon();
    }

    void missing_client_errors_every_cycle() {
        NodeDir dir({}, false);
        DaemonWorker worker(dir.on_port(fast_poll()));
        WorkerRecorder rec(&worker);
        worker.start_daemon();
        const QString line = "error: ⚠️ RPC error: quarnel-cli.exe: ";
        QTRY_VERIFY_WITH_TIMEOUT(rec.has_prefix(line), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(rec.index_prefix(line, rec.index_prefix(line) + 1) > 0, 15000);
        worker.stop_daemon();
    }

    void stop_during_first_wait_calls_nothing() {
        NodeDir dir({}, false); // any call would report the missing client
        DaemonWorker::Timing timing = fast_poll();
        timing.first_wait_ms = 2000;
        DaemonWorker worker(dir.on_port(timing));
        WorkerRecorder rec(&worker);
        worker.start_daemon();
        // A thread takes its name once it runs: before that its absence would prove nothing.
        QTRY_VERIFY(NodeDir::thread_names().contains("RPCPoller"));
        worker.stop_daemon();
        QTRY_VERIFY(!NodeDir::thread_names().contains("RPCPoller"));
        QCoreApplication::processEvents();
        QVERIFY(!rec.has_prefix("error: ⚠️ RPC"));
    }

    // Closing the program never waits out a client call.
    void destruction_kills_a_running_call() {
        NodeDir dir("rpc_delay=60\n");
        {
            DaemonWorker worker(dir.on_port(fast_poll(60000)));
            worker.start_daemon();
            QTRY_VERIFY(NodeDir::child_processes() == 2); // the daemon and a client waiting on it
        }
        QTRY_VERIFY(!NodeDir::thread_names().contains("RPCPoller"));
        QCOMPARE(NodeDir::child_processes(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPoller)
#include "test_poller.moc"
