#include "node/daemonworker.h"

#include "node/logreader.h"
#include "node/namedthread.h"
#include "node/resourcepath.h"
#include "node/rpcpoller.h"
#include "node/tsanannotations.h"

#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <climits>

namespace {
// What the console lays out in one go: short enough to never hold the GUI thread long.
constexpr int kDeliveryLines = 100;
constexpr int kDeliveryBytes = 32 * 1024;
constexpr int kDeliveryPauseMs = 10;
} // namespace

DaemonWorker::DaemonWorker() : DaemonWorker(Timing()) {}

DaemonWorker::DaemonWorker(Timing timing) : timing_(timing) {
    register_node_types();
}

// Stops a daemon still running and joins every thread before anything they use goes away.
// No signal leaves here: the window is being torn down.
DaemonWorker::~DaemonWorker() {
    blockSignals(true);
    shutdown_.raise();
    if (status_.running() && process_) {
        status_.stop_running();
        process_->active = false;
        process_->end_process(timing_.stop_wait_ms);
    }
    for (const RunPtr& run : runs_)
        _join(*run);
}

void DaemonWorker::start_daemon() {
    if (status_.running())
        return;
    _join_finished_runs();

    const QString path = resource_path(QStringLiteral("vedivuzo.exe"));
    if (!QFileInfo::exists(path)) {
        _emit(QStringLiteral("❌ vedivuzo.exe not found."), LogLevel::Error);
        return;
    }

    auto run = std::make_shared<DaemonRun>();
    run->id = ++next_id_;
    QString error;
    const QStringList args = {QStringLiteral("-datadir=."), QStringLiteral("-printtoconsole"),
                              QStringLiteral("-debug=net")};
    // Nothing of the node outlives the dashboard, even when a signal ends the dashboard.
    run->process.hand_to_guard(timing_.shutdown_limit_ms);
    if (!run->process.start(path, args, ChildProcess::Output::Merged, &error)) {
        _emit(QStringLiteral("❌ Failed to start: %1").arg(error), LogLevel::Error);
        return;
    }
    process_ = run;
    runs_.push_back(run);
    status_.begin_run(run->id);
    emit status_changed(state_name(NodeState::Starting));
    _emit(QStringLiteral("Starting quarneld..."), LogLevel::Info);
    const QString untied = run->process.lifetime_warning();
    if (!untied.isEmpty())
        _emit(QStringLiteral("⚠️ The node may outlive the dashboard: %1").arg(untied),
              LogLevel::Error);

    try {
        run->reader =
            start_named_thread(QStringLiteral("LogReader"), [this, run] { _read_output(run); });
        run->poller =
            start_named_thread(QStringLiteral("RPCPoller"), [this, run] { _rpc_poller(run); });
    } catch (const std::exception& e) {
        _emit(QStringLiteral("❌ Failed to start: %1").arg(QString::fromLocal8Bit(e.what())),
              LogLevel::Error);
    }
}

void DaemonWorker::_read_output(const RunPtr& run) {
    LogReader(run, RunContext{status_, events_, shutdown_, timing_}).run();
}

void DaemonWorker::_rpc_poller(const RunPtr& run) {
    RpcPoller(run, RunContext{status_, events_, shutdown_, timing_}).run();
}

// The stop's exit report: it waits for the daemon itself, so it tells the exit code where
// the wait collected one.
void DaemonWorker::stop_daemon() {
    // From now on the reader drops lines and the poller ends at its next test.
    status_.stop_running();
    if (!process_) {
        _on_daemon_exit(nullptr, std::nullopt);
        return;
    }
    process_->active = false;
    process_->stopping = true;
    process_->end_process(timing_.stop_wait_ms);
    status_.end_run(process_->id);
    _on_daemon_exit(process_, process_->take_exit_line());
}

// GUI thread: what both exit reports emit. A report of an earlier run never clears a later
// run or blanks its display.
void DaemonWorker::_on_daemon_exit(const RunPtr& run, const std::optional<LogLine>& exit_line) {
    if (exit_line)
        _emit(exit_line->text, exit_line->level);
    if (!run || status_.is_current(run->id)) {
        emit status_changed(state_name(NodeState::Stopped));
        emit cleared();
    }
}

void DaemonWorker::_on_event(const RunEvent& event) {
    const RunPtr& run = event.run;
    switch (event.kind) {
    case RunEvent::Kind::LinesWaiting:
        _deliver_lines(run);
        break;
    case RunEvent::Kind::StatusPolled:
        // A node that logs nothing is known to run once it answers.
        _announce_running(*run);
        _emit_status(*run, event.status);
        break;
    case RunEvent::Kind::PeersPolled:
        if (status_.is_current(run->id))
            emit peers_update(event.peers);
        break;
    case RunEvent::Kind::PollFailed:
        _emit(event.line->text, event.line->level);
        break;
    case RunEvent::Kind::OutputEnded:
        // Lines still waiting in the outbox came before the end.
        _deliver_lines(run, true);
        _on_daemon_exit(run, event.line);
        break;
    }
}

void DaemonWorker::_emit(const QString& text, LogLevel level) {
    emit log_message(text, level_name(level));
}

// Dropped if a later run has begun.
void DaemonWorker::_emit_status(const DaemonRun& run, const StatusSnapshot& status) {
    if (status_.is_current(run.id))
        emit status_update(status.block, status.peers, status.synced(), status.sync_message());
}

// The run's first output line or its first chain state shows it running.
void DaemonWorker::_announce_running(DaemonRun& run) {
    if (status_.is_current(run.id) && run.active && !run.announced) {
        run.announced = true;
        emit status_changed(state_name(NodeState::Running));
    }
}

// The oldest of the reader's lines, in order, with the newest status among them. A chunk at
// a time, so that under a flood painting and input get their turn in between.
void DaemonWorker::_deliver_lines(const RunPtr& run, bool all) {
    bool more = false;
    LogOutbox::Batch batch = all ? run->outbox.take(LogOutbox::capacity, INT_MAX, &more)
                                 : run->outbox.take(kDeliveryLines, kDeliveryBytes, &more);
    // While a backlog remains the console is refreshed at a steady pace rather than as fast
    // as the GUI thread can lay it out, leaving the processor to the reader.
    if (more)
        QTimer::singleShot(kDeliveryPauseMs, this, [this, run] { _deliver_lines(run); });
    int last_status = -1;
    for (int i = 0; i < static_cast<int>(batch.entries.size()); ++i)
        if (batch.entries[i].status_after)
            last_status = i;

    if (!batch.entries.empty())
        _announce_running(*run);
    if (last_status < 0 && batch.leading_status)
        _emit_status(*run, *batch.leading_status);

    LogBatch lines;
    lines.reserve(static_cast<int>(batch.entries.size()));
    for (int i = 0; i < static_cast<int>(batch.entries.size()); ++i) {
        const LogOutbox::Entry& e = batch.entries[i];
        lines.append(LogLine{QString::fromUtf8(e.text.constData(), e.text.size()), e.level});
        if (i == last_status) {
            emit log_batch(lines);
            lines.clear();
            _emit_status(*run, *e.status_after);
        }
    }
    if (!lines.isEmpty())
        emit log_batch(lines);
}

void DaemonWorker::_join_finished_runs() {
    for (auto it = runs_.begin(); it != runs_.end();) {
        DaemonRun& run = **it;
        const bool done = (run.reader == nullptr || run.reader->isFinished()) &&
                          (run.poller == nullptr || run.poller->isFinished());
        if (!done || *it == process_) {
            ++it;
            continue;
        }
        _join(run);
        it = runs_.erase(it);
    }
}

void DaemonWorker::_join(DaemonRun& run) {
    for (QThread* t : {run.reader, run.poller}) {
        if (t != nullptr) {
            t->wait();
            happens_after(t);
            delete t;
        }
    }
    run.reader = run.poller = nullptr;
}

bool DaemonWorker::running() const {
    return status_.running();
}

int DaemonWorker::block_count() const {
    return status_.snapshot().block;
}

int DaemonWorker::peer_count() const {
    return status_.snapshot().peers;
}

bool DaemonWorker::is_synced() const {
    return status_.snapshot().synced();
}

QString DaemonWorker::sync_message() const {
    return status_.snapshot().sync_message();
}

long long DaemonWorker::daemon_pid() const {
    return process_ ? process_->process.pid() : -1;
}

void DaemonWorker::fail_next_read() {
    if (process_)
        process_->read_fault = true;
}
