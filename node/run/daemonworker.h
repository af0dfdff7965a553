#pragma once

#include "base/nodetypes.h"
#include "base/shutdown.h"
#include "run/daemonrun.h"
#include "run/linedelivery.h"
#include "run/runevents.h"
#include "run/statusstore.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

// Owns the life of the node daemon and publishes what the window shows about it.
// Lives on the GUI thread. Each launch gets a reader and a poller thread of its own; they
// reach the window only through the events they report, which arrive here on the GUI thread
// and leave as the signals below.
class DaemonWorker : public QObject {
    Q_OBJECT
public:
    using Timing = SupervisorTiming;

    DaemonWorker();
    explicit DaemonWorker(Timing timing);
    ~DaemonWorker() override;

    void start_daemon();
    // Asks the node to stop and returns: the node's end comes as the exit report.
    void stop_daemon();

    bool running() const;
    // A stop was asked and the node has not ended yet.
    bool stopping() const;
    // While stopping: kill the node now, as the shutdown limit would, with its warning line.
    void force_stop();
    // Whether the last run's node was killed rather than stopped: at the limit or forced.
    bool last_run_killed() const;
    // The last run's exit code once its node has ended; none while it runs, after a kill, or
    // when its end could not be read.
    std::optional<int> last_exit_code() const;
    int block_count() const;
    int peer_count() const;
    bool is_synced() const;
    QString sync_message() const;
    // The process id of the last launched daemon, -1 before the first launch.
    long long daemon_pid() const;
    // For tests: the reader's next read of the running daemon's output fails.
    void fail_next_read();

signals:
    void log_message(const QString& text, const QString& level);
    // The daemon's own lines and their warnings, in order; at most the newest 500 of a burst.
    void log_batch(const LogBatch& lines);
    // The status whole, as it stood when it was emitted.
    void status_update(const StatusSnapshot& status);
    void peers_update(const PeerList& peers);
    void status_changed(const QString& status); // "starting", "running", "stopping", "stopped"
    void cleared();

private:
    // The bodies of a run's two threads.
    void _read_output(const RunPtr& run);
    void _rpc_poller(const RunPtr& run);

    // GUI thread.
    void _on_event(const RunEvent& event);
    void _emit(const QString& text, LogLevel level);
    void _emit_status(const DaemonRun& run, const StatusSnapshot& status);
    void _announce_running(DaemonRun& run);
    bool _request_stop(const RunPtr& run);
    void _on_daemon_exit(const RunPtr& run, const std::optional<LogLine>& exit_line);
    void _join_finished_runs();
    void _join(DaemonRun& run);

    const Timing timing_;
    StatusStore status_;
    Shutdown shutdown_;
    RunEvents events_{[this](const RunEvent& event) { _on_event(event); }};
    LineDelivery delivery_{status_};

    // GUI thread only.
    uint64_t next_id_ = 0;
    bool stopping_ = false;
    RunPtr process_;           // the last launched daemon
    std::vector<RunPtr> runs_; // runs whose threads have not been joined yet
};
