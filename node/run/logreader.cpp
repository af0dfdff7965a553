#include "run/logreader.h"

#include "base/shutdown.h"
#include "pipe/lineassembler.h"
#include "pipe/outputpump.h"
#include "run/nodestopper.h"
#include "run/runevents.h"
#include "run/statusstore.h"
#include "text/daemonline.h"
#include "text/logclassifier.h"
#include "text/outsidetext.h"

#include <QThread>

#include <cstddef>
#include <optional>
#include <utility>

namespace {

constexpr int read_slice_ms = 100;
// How long what is left of the daemon's process group has to end on the terminate signal.
constexpr int group_grace_ms = 300;
const QByteArray kWarningPrefix = QByteArrayLiteral("\xE2\x9A\xA0\xEF\xB8\x8F "); // "⚠️ "

} // namespace

LogReader::LogReader(RunPtr run, const RunContext& context)
    : run_(std::move(run)), context_(context), out_(run_->outbox) {}

void LogReader::run() {
    ChildProcess& process = run_->process;
    LineAssembler lines;
    // The sink for the pieces of one chunk, which share one hold of the status lock. Lines keep
    // coming until the node has ended, after a stop too: its shutdown is worth seeing, and an
    // error while it flushes most of all.
    auto on_line = [this](StatusStore::Writer& status) {
        return [this, &status](const char* p, int n, bool cut) { _handle_line(p, n, cut, status); };
    };

    // Outlives the handling of its chunks, which the outbox's writer may still point into.
    std::optional<OutputPump> pump;
    try {
        pump.emplace(process, context_.shutdown);
        pump->start();
        const char* data = nullptr;
        std::size_t size = 0;
        while (pump->next(&data, &size)) {
            {
                StatusStore::Writer status(context_.status);
                out_.lend(data, size);
                lines.feed(data, size, on_line(status));
            }
            _hand_over();
        }
        // Whichever way the output ended: a last line without a line end still counts.
        {
            StatusStore::Writer status(context_.status);
            lines.finish(on_line(status));
        }
        _hand_over();
        // The pump drains the pipe while the node is stopped.
        if (pump->failed())
            _fail(pump->error());
        pump->stop();
    } catch (const std::exception& e) {
        if (pump)
            pump->stop();
        if (!run_->read_failed)
            _fail(QString::fromLocal8Bit(e.what()));
    }

    while (!process.wait_for_exit(read_slice_ms)) {
        // Closing: the daemon has been stopped already; never wait on one that lingers.
        if (context_.shutdown.raised())
            process.kill();
    }
    process.end_group(group_grace_ms);
    // The next launch may follow the report at once: no stop call of this one may reach it.
    run_->calls_cut = true;
    while (run_->stop_calling)
        QThread::msleep(2);
    _report_exit();
}

// The run's one exit report, once the node has ended and after all of its lines.
void LogReader::_report_exit() {
    run_->active = false;
    context_.status.end_run(run_->id);
    context_.events.output_ended(run_, run_->take_exit_line(context_.timing.shutdown_limit_ms));
}

// Never leave the node running unsupervised: it is stopped as the user's stop does it, here,
// where nothing more is shown. Its exit is not what ended the run, so the report tells no
// exit code.
void LogReader::_fail(const QString& error) {
    const QByteArray line = OutsideText::clean(QStringLiteral("Read error: ") + error).toUtf8();
    _push_line(line.constData(), line.size(), LogLevel::Error);
    _hand_over();
    run_->active = false;
    run_->read_failed = true;
    if (!run_->stop_requested.exchange(true))
        NodeStopper(run_, context_).run();
}

// cut: the piece's line goes on in the next piece.
void LogReader::_handle_line(const char* p, int n, bool cut, StatusStore::Writer& status) {
    const DaemonLine line(p, n, cut);
    if (line.text_size() == 0)
        return;
    _push_line(line.text(), line.text_size(), LogLevel::Log);
    _parse_log_line(line.text(), line.text_size(), line.open_end(), status);
}

// Height first, then sync state, then the warning: a line carrying a new height and a sync
// marker sends a status that still holds the state from before that line.
void LogReader::_parse_log_line(const char* line, int size, bool open_end,
                                StatusStore::Writer& status) {
    const LogClassifier::Result r = LogClassifier::classify(line, size, open_end);
    std::optional<StatusSnapshot> raised;
    // A line with neither a height nor a sync marker never touches the lock.
    if (r.height >= 0 || r.sync != LogClassifier::Sync::Unchanged) {
        status.change([&](StatusSnapshot& s) {
            if (r.height > s.block) {
                s.block = static_cast<int>(r.height);
                raised = s;
            }
            if (r.sync == LogClassifier::Sync::Synced)
                s.sync = SyncState::Synced;
            else if (r.sync == LogClassifier::Sync::Syncing)
                s.sync = SyncState::Syncing;
        });
    }
    if (raised)
        _push_status(*raised);
    if (r.warning) {
        QByteArray warning;
        warning.reserve(kWarningPrefix.size() + size);
        warning.append(kWarningPrefix).append(line, size);
        _push_line(warning.constData(), warning.size(), LogLevel::Error);
    }
}

void LogReader::_push_line(const char* line, int size, LogLevel level) {
    out_.push_line(line, size, level);
}

void LogReader::_push_status(const StatusSnapshot& status) {
    out_.push_status(status);
}

// What one read brought goes to the GUI thread at once, after the read's status change.
void LogReader::_hand_over() {
    if (out_.commit())
        context_.events.lines_waiting(run_);
}
