#include "run/daemonworker.h"

#include "base/namedthread.h"
#include "base/resourcepath.h"
#include "run/logreader.h"
#include "run/nodestopper.h"
#include "run/rpcpoller.h"
#include "text/outsidetext.h"

#include <QFileInfo>
#include <QThread>

DaemonWorker::DaemonWorker() : DaemonWorker(Timing()) {}

DaemonWorker::DaemonWorker(Timing timing) : timing_(timing) {
    register_node_types();
    connect(&delivery_, &LineDelivery::log_batch, this, &DaemonWorker::log_batch);
    connect(&delivery_, &LineDelivery::status_update, this, &DaemonWorker::status_update);
}

// Joins every thread before anything they use goes away. A node still running is asked to
// stop and given stop_wait_ms, then killed: the program is ending, so this is bounded. No
// signal leaves here: the window is being torn down.
DaemonWorker::~DaemonWorker() {
    blockSignals(true);
    if (process_ && !process_->process.has_exited()) {
        status_.stop_running();
        process_->active = false;
        _request_stop(process_);
        if (!process_->process.wait_for_exit(timing_.stop_wait_ms)) {
            process_->killed = true;
            process_->process.kill();
        }
    }
    // Every sleep, client call and wait of the threads ends now.
    for (const RunPtr& run : runs_)
        run->calls_cut = true;
    shutdown_.raise();
    for (const RunPtr& run : runs_)
        _join(*run);
}

void DaemonWorker::start_daemon() {
    // Never a second node on the same data directory, also while the last one shuts down.
    if (status_.running() || stopping_)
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

// Asks the node to stop and returns at once: the wait runs off the GUI thread, and the
// reader reports the end once the node has ended, after all of its lines.
void DaemonWorker::stop_daemon() {
    if (stopping_)
        return;
    if (!process_ || !status_.running()) {
        // Nothing runs: the report of an idle supervisor.
        _on_daemon_exit(nullptr, std::nullopt);
        return;
    }
    // From now on the poller ends at its next test.
    status_.stop_running();
    process_->active = false;
    stopping_ = true;
    emit status_changed(state_name(NodeState::Stopping));
    if (_request_stop(process_))
        return;
    // Nothing asks the node: it runs on, and Stop can be pressed again.
    stopping_ = false;
    process_->active = true;
    status_.begin_run(process_->id);
    emit status_changed(state_name(NodeState::Running));
}

// False when the stop could not begin.
bool DaemonWorker::_request_stop(const RunPtr& run) {
    if (run->stop_requested.exchange(true))
        return true; // the reader stops it already, after a read failure
    try {
        run->stopper = start_named_thread(QStringLiteral("NodeStop"), [this, run] {
            NodeStopper(run, RunContext{status_, events_, shutdown_, timing_}).run();
        });
        return true;
    } catch (const std::exception& e) {
        run->stop_requested = false;
        _emit(QStringLiteral("⚠️ Failed to stop: %1").arg(QString::fromLocal8Bit(e.what())),
              LogLevel::Error);
        return false;
    }
}

bool DaemonWorker::stopping() const {
    return stopping_;
}

// The stopper kills the node at its next look, as at the limit.
void DaemonWorker::force_stop() {
    if (stopping_ && process_)
        process_->force_kill = true;
}

bool DaemonWorker::last_run_killed() const {
    return process_ && process_->killed;
}

std::optional<int> DaemonWorker::last_exit_code() const {
    if (!process_ || process_->killed || process_->read_failed || !process_->process.has_exited())
        return std::nullopt;
    return process_->process.exit_code();
}

// GUI thread: what an exit report emits. A report of an earlier run never clears a later
// run or blanks its display.
void DaemonWorker::_on_daemon_exit(const RunPtr& run, const std::optional<LogLine>& exit_line) {
    if (exit_line)
        _emit(exit_line->text, exit_line->level);
    if (!run || status_.is_current(run->id)) {
        stopping_ = false;
        emit status_changed(state_name(NodeState::Stopped));
        emit cleared();
    }
}

void DaemonWorker::_on_event(const RunEvent& event) {
    const RunPtr& run = event.run;
    switch (event.kind) {
    case RunEvent::Kind::LinesWaiting:
        delivery_.deliver(run);
        break;
    case RunEvent::Kind::StatusPolled:
        // A node that logs nothing is known to run once it answers.
        _announce_running(*run);
        _emit_status(*run, event.status);
        break;
    case RunEvent::Kind::PeersPolled:
        if (status_.is_current(run->id)) {
            emit peers_update(event.peers);
            emit status_update(event.status);
        }
        break;
    case RunEvent::Kind::StepPolled:
        if (!run->announced)
            _emit_status(*run, event.status);
        break;
    case RunEvent::Kind::PollFailed:
        _emit(event.line->text, event.line->level);
        break;
    case RunEvent::Kind::OutputEnded:
        // Lines still waiting in the outbox came before the end.
        delivery_.deliver(run, true);
        _on_daemon_exit(run, event.line);
        break;
    }
}

// What the system said (an error, a path) goes out as plain as the node's own lines.
void DaemonWorker::_emit(const QString& text, LogLevel level) {
    emit log_message(OutsideText::clean(text), level_name(level));
}

// Dropped if a later run has begun.
void DaemonWorker::_emit_status(const DaemonRun& run, const StatusSnapshot& status) {
    if (status_.is_current(run.id))
        emit status_update(status);
}

// The run's first chain state shows it running: until then its node is starting.
void DaemonWorker::_announce_running(DaemonRun& run) {
    if (status_.is_current(run.id) && run.active && !run.announced) {
        run.announced = true;
        emit status_changed(state_name(NodeState::Running));
    }
}

void DaemonWorker::_join_finished_runs() {
    for (auto it = runs_.begin(); it != runs_.end();) {
        DaemonRun& run = **it;
        bool done = true;
        for (const QThread* t : {run.reader, run.poller, run.stopper})
            done = done && (t == nullptr || t->isFinished());
        if (!done || *it == process_) {
            ++it;
            continue;
        }
        _join(run);
        it = runs_.erase(it);
    }
}

void DaemonWorker::_join(DaemonRun& run) {
    // The reader first: where a read failure started the stop, the reader ran it.
    for (QThread** t : {&run.reader, &run.poller, &run.stopper})
        join_named_thread(*t);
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
        process_->process.fail_next_read();
}
