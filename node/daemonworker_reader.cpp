// The "LogReader" side of DaemonWorker: drains the daemon's pipe, classifies every line in
// order and hands the lines to the GUI thread in batches.
#include "node/daemonworker.h"

#include "node/daemonline.h"
#include "node/daemonrun.h"
#include "node/lineassembler.h"
#include "node/logclassifier.h"
#include "node/outsidetext.h"

#include <chrono>
#include <optional>
#include <vector>

namespace {

constexpr int read_slice_ms = 100;
// Once the daemon has ended, what it wrote is already in the pipe; anything after this comes
// from a child of its own that still holds the pipe.
constexpr auto drain_after_exit = std::chrono::milliseconds(200);
// How long what is left of the daemon's process group has to end on the terminate signal.
constexpr int group_grace_ms = 300;
const QByteArray kWarningPrefix = QByteArrayLiteral("\xE2\x9A\xA0\xEF\xB8\x8F "); // "⚠️ "

} // namespace

void DaemonWorker::_read_output(const RunPtr& run) {
    std::vector<char> buffer(256 * 1024);
    LineAssembler lines;
    auto on_line = [&](const char* p, int n, bool cut) {
        // After a stop the pipe is still drained, so the node never blocks on its output,
        // but its lines are dropped.
        if (run->active)
            _handle_line(run, p, n, cut);
    };

    QString error;
    bool failed = false;
    bool ended = false;
    std::chrono::steady_clock::time_point drain_end;
    try {
        for (;;) {
            if (read_fault_.exchange(false)) {
                error = QStringLiteral("injected fault");
                failed = true;
                break;
            }
            const long long n = run->process.read(
                buffer.data(), static_cast<long long>(buffer.size()), read_slice_ms, &error);
            if (n == ChildProcess::TimedOut) {
                // A daemon that has ended has nothing left in the pipe, even if a child of
                // its own still holds the pipe open.
                if (shutdown_ || run->process.has_exited())
                    break;
                continue;
            }
            if (n == ChildProcess::ReadFailed) {
                failed = true;
                break;
            }
            if (n == ChildProcess::EndOfStream) {
                lines.finish(on_line);
                break;
            }
            lines.feed(buffer.data(), static_cast<size_t>(n), on_line);
            // A pipe kept full never times out, so the daemon's end is looked for here too.
            if (!ended && run->process.has_exited()) {
                ended = true;
                drain_end = std::chrono::steady_clock::now() + drain_after_exit;
            }
            if (ended && std::chrono::steady_clock::now() >= drain_end)
                break;
        }
    } catch (const std::exception& e) {
        failed = true;
        error = QString::fromLocal8Bit(e.what());
    }

    if (failed) {
        const QByteArray line = OutsideText::clean(QStringLiteral("Read error: ") + error).toUtf8();
        _push_line(run, line.constData(), line.size(), LogLevel::Error);
        // Never leave the node running unsupervised. Its exit is not what ended the run, so
        // the report tells no exit code.
        run->active = false;
        run->exit_reported = true;
        _stop_process(*run);
    }
    while (!run->process.wait_for_exit(read_slice_ms)) {
        // Closing: the daemon has been stopped already; never wait on one that lingers.
        if (shutdown_)
            run->process.kill();
    }
    run->process.end_group(group_grace_ms);
    _on_daemon_exit(run, false);
}

// cut: the piece's line goes on in the next piece.
void DaemonWorker::_handle_line(const RunPtr& run, const char* p, int n, bool cut) {
    const DaemonLine line(p, n, cut);
    if (line.size() == 0)
        return;
    _push_line(run, line.data(), line.size(), LogLevel::Log);
    _parse_log_line(run, line.data(), line.size(), line.open_end());
}

// Height first, then sync state, then the warning: a line carrying a new height and a sync
// marker sends a status that still holds the state from before that line.
void DaemonWorker::_parse_log_line(const RunPtr& run, const char* line, int size, bool open_end) {
    const LogClassifier::Result r = LogClassifier::classify(line, size, open_end);
    std::optional<StatusSnapshot> raised;
    // A line with neither a height nor a sync marker never touches the lock.
    if (r.height >= 0 || r.sync != LogClassifier::Sync::Unchanged) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (r.height > status_.block) {
            status_.block = static_cast<int>(r.height);
            raised = status_;
        }
        if (r.sync == LogClassifier::Sync::Synced) {
            status_.sync = SyncState::Synced;
        } else if (r.sync == LogClassifier::Sync::Syncing) {
            status_.sync = SyncState::Syncing;
        }
    }
    if (raised && run->outbox.push_status(*raised))
        _post([this, run] { _deliver_lines(run); });
    if (r.warning) {
        QByteArray warning;
        warning.reserve(kWarningPrefix.size() + size);
        warning.append(kWarningPrefix).append(line, size);
        _push_line(run, warning.constData(), warning.size(), LogLevel::Error);
    }
}

void DaemonWorker::_push_line(const RunPtr& run, const char* line, int size, LogLevel level) {
    if (run->outbox.push_line(line, size, level))
        _post([this, run] { _deliver_lines(run); });
}
