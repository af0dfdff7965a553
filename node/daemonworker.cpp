#include "node/daemonworker.h"

#include "node/daemonrun.h"
#include "node/resourcepath.h"
#include "node/tsanannotations.h"

#include <QFileInfo>
#include <QTimer>

#include <climits>
#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// What the console lays out in one go: short enough to never hold the GUI thread long.
constexpr int kDeliveryLines = 100;
constexpr int kDeliveryBytes = 32 * 1024;
constexpr int kDeliveryPauseMs = 10;

// Qt names its threads for the system on Linux only; Windows 10 has a call of its own, looked
// up at run time so that older Windows still run the program.
void show_thread_name(const QString& name) {
#ifdef Q_OS_WIN
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    const auto set = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (set)
        set(GetCurrentThread(), reinterpret_cast<const wchar_t*>(name.utf16()));
#else
    Q_UNUSED(name);
#endif
}

} // namespace

DaemonWorker::DaemonWorker() : DaemonWorker(Timing()) {}

DaemonWorker::DaemonWorker(Timing timing) : timing_(timing) {
    register_node_types();
}

// Stops a daemon still running and joins every thread before anything they use goes away.
// No signal leaves here: the window is being torn down.
DaemonWorker::~DaemonWorker() {
    blockSignals(true);
    {
        std::lock_guard<std::mutex> lock(sleep_mutex_);
        shutdown_ = true;
    }
    sleep_cv_.notify_all();
    if (running_ && process_) {
        _request_stop();
        _stop_process(*process_);
    }
    for (const RunPtr& run : runs_)
        _join(*run);
}

void DaemonWorker::start_daemon() {
    if (running_)
        return;
    _join_finished_runs();

    const QString path = resource_path(QStringLiteral("vedivuzo.exe"));
    if (!QFileInfo::exists(path)) {
        emit log_message(QStringLiteral("❌ vedivuzo.exe not found."), level_name(LogLevel::Error));
        return;
    }

    auto run = std::make_shared<DaemonRun>();
    run->id = ++next_id_;
    QString error;
    const QStringList args = {QStringLiteral("-datadir=."), QStringLiteral("-printtoconsole"),
                              QStringLiteral("-debug=net")};
    if (!run->process.start(path, args, ChildProcess::Output::Merged, &error)) {
        emit log_message(QStringLiteral("❌ Failed to start: %1").arg(error),
                         level_name(LogLevel::Error));
        return;
    }
    process_ = run;
    runs_.push_back(run);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        current_id_ = run->id;
        running_ = true;
    }
    emit status_changed(state_name(NodeState::Starting));
    emit log_message(QStringLiteral("Starting quarneld..."), level_name(LogLevel::Info));
    const QString untied = run->process.lifetime_warning();
    if (!untied.isEmpty())
        emit log_message(
            QStringLiteral("⚠️ The node may outlive the dashboard: %1").arg(untied),
            level_name(LogLevel::Error));

    try {
        run->reader =
            _start_thread(QStringLiteral("LogReader"), [this, run] { _read_output(run); });
        run->poller = _start_thread(QStringLiteral("RPCPoller"), [this, run] { _rpc_poller(run); });
    } catch (const std::exception& e) {
        emit log_message(
            QStringLiteral("❌ Failed to start: %1").arg(QString::fromLocal8Bit(e.what())),
            level_name(LogLevel::Error));
    }
}

// The thread's name is what the operating system shows.
QThread* DaemonWorker::_start_thread(const QString& name, std::function<void()> body) {
    QThread* thread = QThread::create([body = std::move(body), name] {
        show_thread_name(name);
        body();
        happens_before(QThread::currentThread());
    });
    thread->setObjectName(name);
    thread->start();
    return thread;
}

void DaemonWorker::stop_daemon() {
    _request_stop();
    if (process_) {
        process_->stopping = true;
        _stop_process(*process_);
    }
    _on_daemon_exit(process_, true);
}

// From now on the reader drops lines and the poller ends at its next test.
void DaemonWorker::_request_stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    if (process_)
        process_->active = false;
}

// Terminate, wait, and kill when the wait runs out; nothing here emits a line.
void DaemonWorker::_stop_process(DaemonRun& run) {
    if (run.process.terminate() && run.process.wait_for_exit(timing_.stop_wait_ms))
        return;
    if (run.process.has_exited())
        return;
    run.killed = true;
    run.process.kill();
}

// The exit report. A report of an earlier run never clears a later run or blanks its display.
void DaemonWorker::_on_daemon_exit(const RunPtr& run, bool on_gui_thread) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (run)
            run->active = false;
        if (!run || run->id == current_id_)
            running_ = false;
    }
    QString line;
    QString level;
    // While a stop is under way its own report tells the exit code, so the line comes with
    // the rest of that report and at most once.
    const bool owner = run && (on_gui_thread || !run->stopping);
    if (owner && !run->killed && run->process.has_exited() && !run->exit_reported.exchange(true)) {
        const int code = run->process.exit_code();
        line = code == 0 ? QStringLiteral("Daemon stopped cleanly.")
                         : QStringLiteral("Daemon exited with code %1").arg(code);
        level = level_name(code == 0 ? LogLevel::Info : LogLevel::Error);
    }
    auto report = [this, run, line, level, on_gui_thread] {
        // Lines still waiting in the outbox came before the end.
        if (run && !on_gui_thread)
            _deliver_lines(run, true);
        if (!line.isEmpty())
            emit log_message(line, level);
        if (!run || _is_current(*run)) {
            emit status_changed(state_name(NodeState::Stopped));
            emit cleared();
        }
    };
    if (on_gui_thread)
        report();
    else
        _post(report);
}

// GUI thread: the run's first output line or its first chain state shows it running.
void DaemonWorker::_announce_running(DaemonRun& run) {
    if (_is_current(run) && run.active && !run.announced) {
        run.announced = true;
        emit status_changed(state_name(NodeState::Running));
    }
}

bool DaemonWorker::_is_current(const DaemonRun& run) const {
    return run.id == current_id_;
}

StatusSnapshot DaemonWorker::_snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

// From the poller: queued to the GUI thread, dropped there if a later run has begun.
void DaemonWorker::_emit_status(const RunPtr& run) {
    const StatusSnapshot s = _snapshot();
    _post([this, run, s] {
        if (_is_current(*run))
            emit status_update(s.block, s.peers, s.synced(), s.sync_message());
    });
}

// GUI thread: the oldest of the reader's lines, in order, with the newest status among them.
// A chunk at a time, so that under a flood painting and input get their turn in between.
void DaemonWorker::_deliver_lines(const RunPtr& run, bool all) {
    bool more = false;
    LogOutbox::Batch batch = all ? run->outbox.take(LogOutbox::capacity, INT_MAX, &more)
                                 : run->outbox.take(kDeliveryLines, kDeliveryBytes, &more);
    // While a backlog remains the console is refreshed at a steady pace rather than as fast
    // as the GUI thread can lay it out, leaving the processor to the reader.
    if (more)
        QTimer::singleShot(kDeliveryPauseMs, this, [this, run] { _deliver_lines(run); });
    const bool current = _is_current(*run);
    int last_status = -1;
    for (int i = 0; i < static_cast<int>(batch.entries.size()); ++i)
        if (batch.entries[i].status_after)
            last_status = i;

    if (!batch.entries.empty())
        _announce_running(*run);
    auto send_status = [&](const StatusSnapshot& s) {
        if (current)
            emit status_update(s.block, s.peers, s.synced(), s.sync_message());
    };
    if (last_status < 0 && batch.leading_status)
        send_status(*batch.leading_status);

    LogBatch lines;
    lines.reserve(static_cast<int>(batch.entries.size()));
    for (int i = 0; i < static_cast<int>(batch.entries.size()); ++i) {
        const LogOutbox::Entry& e = batch.entries[i];
        lines.append(LogLine{QString::fromUtf8(e.text.constData(), e.text.size()), e.level});
        if (i == last_status) {
            emit log_batch(lines);
            lines.clear();
            send_status(*e.status_after);
        }
    }
    if (!lines.isEmpty())
        emit log_batch(lines);
}

void DaemonWorker::_post(std::function<void()> fn) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mailbox_mutex_);
        mailbox_.push_back(std::move(fn));
        wake = !std::exchange(mailbox_woken_, true);
    }
    if (wake)
        QMetaObject::invokeMethod(this, "_drain_mailbox", Qt::QueuedConnection);
}

void DaemonWorker::_drain_mailbox() {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(mailbox_mutex_);
        work.swap(mailbox_);
        mailbox_woken_ = false;
    }
    for (const auto& fn : work)
        fn();
}

bool DaemonWorker::_sleep(int ms) {
    std::unique_lock<std::mutex> lock(sleep_mutex_);
    return !sleep_cv_.wait_for(lock, std::chrono::milliseconds(ms),
                               [this] { return shutdown_.load(); });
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
    return running_;
}

int DaemonWorker::block_count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_.block;
}

int DaemonWorker::peer_count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_.peers;
}

bool DaemonWorker::is_synced() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_.synced();
}

QString DaemonWorker::sync_message() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_.sync_message();
}

long long DaemonWorker::daemon_pid() const {
    return process_ ? process_->process.pid() : -1;
}
