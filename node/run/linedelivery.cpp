#include "run/linedelivery.h"

#include "text/outsidetext.h"
#include "text/startstep.h"

#include <QTimer>

#include <climits>

namespace {
// What the console takes in one go: short enough to never hold the GUI thread long. The
// console lays out only the lines it shows, so a batch costs its count of lines more than their
// length: a byte bound of 32 KiB let through 8 lines of 4 KB of Devanagari at a time, and 500
// took seconds. The bytes are bounded only by a hundred of the longest lines.
constexpr int kDeliveryLines = 100;
constexpr int kDeliveryBytes = kDeliveryLines * (OutsideText::max_chars + 1) * 3;
constexpr int kDeliveryPauseMs = 10;
} // namespace

LineDelivery::LineDelivery(StatusStore& status) : status_(status) {}

// The oldest of the reader's lines, in order, each status right after the line it came with:
// the newest of the log's, and while the node starts the step its newest line names. A chunk
// at a time, so that under a flood painting and input get their turn in between.
void LineDelivery::deliver(const RunPtr& run, bool all) {
    bool more = false;
    LogOutbox::Batch batch = all ? run->outbox.take(LogOutbox::capacity, INT_MAX, &more)
                                 : run->outbox.take(kDeliveryLines, kDeliveryBytes, &more);
    // While a backlog remains the console is refreshed at a steady pace rather than as fast
    // as the GUI thread can lay it out, leaving the processor to the reader.
    if (more)
        QTimer::singleShot(kDeliveryPauseMs, this, [this, run] { deliver(run); });
    int last_status = -1;
    for (int i = 0; i < static_cast<int>(batch.entries.size()); ++i)
        if (batch.entries[i].status_after)
            last_status = i;
    StartStep step;
    const int step_line = run->announced ? -1 : _newest_step(batch, &step);

    if (last_status < 0 && batch.leading_status)
        _emit_status(*run, *batch.leading_status);

    LogBatch lines;
    lines.reserve(static_cast<int>(batch.entries.size()));
    for (int i = 0; i < static_cast<int>(batch.entries.size()); ++i) {
        const LogOutbox::Entry& e = batch.entries[i];
        lines.append(LogLine{QString::fromUtf8(e.text.constData(), e.text.size()), e.level});
        if (i != last_status && i != step_line)
            continue;
        emit log_batch(lines);
        lines.clear();
        if (i == last_status)
            _emit_status(*run, *e.status_after);
        if (i == step_line)
            _emit_step(*run, step);
    }
    if (!lines.isEmpty())
        emit log_batch(lines);
}

void LineDelivery::_emit_status(const DaemonRun& run, const StatusSnapshot& status) {
    if (status_.is_current(run.id))
        emit status_update(status);
}

// The newest line that names a start step, -1 for none. Only the lines the console shows are
// read, so a flood costs nothing more here.
int LineDelivery::_newest_step(const LogOutbox::Batch& batch, StartStep* step) const {
    for (int i = static_cast<int>(batch.entries.size()) - 1; i >= 0; --i) {
        const LogOutbox::Entry& e = batch.entries[i];
        // Most lines name no step: they are passed over on their bytes, never decoded.
        if (e.level != LogLevel::Log ||
            (!e.text.contains("init message:") && !e.text.contains("Verifying blocks")))
            continue;
        *step = StartStep::read(QString::fromUtf8(e.text.constData(), e.text.size()));
        if (step->found())
            return i;
    }
    return -1;
}

// While the node starts, the step goes out as a status.
void LineDelivery::_emit_step(const DaemonRun& run, const StartStep& step) {
    const auto status = status_.change_if_current(run.id, [&](StatusSnapshot& s) {
        s.step = step.text;
        s.step_percent = step.percent;
    });
    if (status)
        emit status_update(*status);
}
