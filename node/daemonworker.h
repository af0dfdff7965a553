#pragma once

#include "node/nodetypes.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct DaemonRun;
class QThread;

// Owns the life of the node daemon and publishes what the window shows about it.
// Lives on the GUI thread; its background threads reach the window only through signals.
class DaemonWorker : public QObject {
    Q_OBJECT
public:
    using Timing = SupervisorTiming;

    DaemonWorker();
    explicit DaemonWorker(Timing timing);
    ~DaemonWorker() override;

    void start_daemon();
    void stop_daemon();

    bool running() const;
    int block_count() const;
    int peer_count() const;
    bool is_synced() const;
    QString sync_message() const;
    // The process id of the last launched daemon, -1 before the first launch.
    long long daemon_pid() const;
    // For tests: the reader's next read of the daemon's output fails.
    void fail_next_read() { read_fault_ = true; }

signals:
    void log_message(const QString& text, const QString& level);
    // The daemon's own lines and their warnings, in order; at most the newest 500 of a burst.
    void log_batch(const LogBatch& lines);
    void status_update(int block, int peers, bool synced, const QString& sync_message);
    void peers_update(const PeerList& peers);
    void status_changed(const QString& status); // "starting", "running", "stopped"
    void cleared();

private slots:
    void _drain_mailbox();

private:
    using RunPtr = std::shared_ptr<DaemonRun>;

    // Runs fn on the GUI thread, after everything posted before it.
    void _post(std::function<void()> fn);

    void _read_output(const RunPtr& run);
    void _handle_line(const RunPtr& run, const char* piece, int size, bool cut);
    void _parse_log_line(const RunPtr& run, const char* line, int size, bool open_end);
    void _push_line(const RunPtr& run, const char* line, int size, LogLevel level);
    void _deliver_lines(const RunPtr& run, bool all = false);
    void _rpc_poller(const RunPtr& run);
    void _poll_cycle(const RunPtr& run);
    bool _call_client(const RunPtr& run, const QString& method, QByteArray* answer);
    void _emit_status(const RunPtr& run);
    void _post_line(const QString& line);
    QThread* _start_thread(const QString& name, std::function<void()> body);
    void _request_stop();
    void _stop_process(DaemonRun& run);
    void _on_daemon_exit(const RunPtr& run, bool on_gui_thread);
    void _announce_running(DaemonRun& run);
    bool _is_current(const DaemonRun& run) const;
    StatusSnapshot _snapshot() const;
    bool _sleep(int ms);
    void _join_finished_runs();
    void _join(DaemonRun& run);

    const Timing timing_;
    mutable std::mutex mutex_; // guards the run switch and the status fields
    std::atomic<bool> running_{false};
    std::atomic<uint64_t> current_id_{0};
    StatusSnapshot status_;

    // GUI thread only.
    uint64_t next_id_ = 0;
    RunPtr process_;           // the last launched daemon
    std::vector<RunPtr> runs_; // runs whose threads have not been joined yet

    // Work handed to the GUI thread. The queued call that wakes it carries no data, so every
    // handoff goes through this one lock.
    std::mutex mailbox_mutex_;
    std::vector<std::function<void()>> mailbox_;
    bool mailbox_woken_ = false;

    std::atomic<bool> shutdown_{false};
    std::atomic<bool> read_fault_{false};
    std::mutex sleep_mutex_;
    std::condition_variable sleep_cv_;
};
