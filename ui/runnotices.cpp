/*
 * Turns the worker's state, status and log signals into notices by remembering a little between
 * them. State changes frame a run: a start clears what the last one left, and the step into
 * Stopped picks the closing notice, if one is due. Log lines only store the newest error text for
 * that notice, while status snapshots raise the sync notice on their own.
 */
#include "ui/runnotices.h"

#include "run/daemonworker.h"
#include "ui/notifier.h"

#include <QLocale>

#include <utility>

namespace {
// What the classifier puts before a line it warns of.
const QString kWarningSign = QStringLiteral("⚠️ ");
} // namespace

RunNotices::RunNotices(DaemonWorker& worker, Notifier& notifier, QObject* parent)
    : QObject(parent), worker_(worker), notifier_(notifier) {
    connect(&worker, &DaemonWorker::status_changed, this, &RunNotices::on_state);
    connect(&worker, &DaemonWorker::status_update, this, &RunNotices::on_status);
    connect(&worker, &DaemonWorker::log_batch, this, &RunNotices::on_lines);
}

void RunNotices::on_state(const QString& status) {
    const NodeState state = state_from_name(status);
    // The old state is kept because only a change into Stopped ends a run. state_ begins as
    // Stopped, so a first report of Stopped posts nothing.
    const NodeState before = std::exchange(state_, state);
    switch (state) {
    case NodeState::Starting:
        asked_to_stop_ = false;
        behind_ = false;
        last_error_.clear();
        break;
    case NodeState::Running:
        // Also a stop that could not begin: the node runs on, unasked.
        asked_to_stop_ = false;
        break;
    case NodeState::Stopping:
        asked_to_stop_ = true;
        break;
    case NodeState::Stopped:
        // The reader's second report, and an idle supervisor's, end nothing.
        if (before != NodeState::Stopped)
            tell_end();
        break;
    }
}

void RunNotices::tell_end() {
    // Tested before asked_to_stop_: a stop that was asked for and then needed the kill would
    // otherwise return below without a notice.
    if (worker_.last_run_killed()) {
        notifier_.post(Notice::StopKilled, QStringLiteral("The node was killed"),
                       QStringLiteral("It did not stop in time and was killed. It may need to "
                                      "recover its database at its next start."));
        return;
    }
    if (asked_to_stop_)
        return;
    const std::optional<int> code = worker_.last_exit_code();
    QString text = code ? QStringLiteral("It exited by itself with code %1.").arg(*code)
                        : QStringLiteral("It ended by itself.");
    if (!last_error_.isEmpty())
        text += QLatin1Char('\n') + last_error_;
    notifier_.post(Notice::NodeEnded, QStringLiteral("The node has ended"), text);
}

void RunNotices::on_status(const StatusSnapshot& status) {
    if (state_ != NodeState::Starting && state_ != NodeState::Running)
        return;
    // A gap of one block does not count: with headers at 100, block 99 leaves behind_ alone and
    // block 98 sets it. With no headers known yet the gap means nothing, so syncing alone is
    // enough.
    if (status.sync == SyncState::Syncing &&
        (status.headers <= 0 || status.headers - status.block > 1))
        behind_ = true;
    // synced() comes first so that only a snapshot in sync clears behind_. The next one in sync
    // finds it false and posts nothing.
    if (!status.synced() || !std::exchange(behind_, false))
        return;
    const QString block = QLocale(QLocale::English, QLocale::UnitedStates).toString(status.block);
    notifier_.post(Notice::SyncFinished, QStringLiteral("The node is in sync"),
                   status.block > 0 ? QStringLiteral("It has caught up at block %1.").arg(block)
                                    : QStringLiteral("It has caught up with the chain."));
}

void RunNotices::on_lines(const LogBatch& lines) {
    // Read from the newest line back, so the first error met is the latest. A batch without errors
    // keeps the text from an earlier one.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (it->level != LogLevel::Error)
            continue;
        last_error_ =
            it->text.startsWith(kWarningSign) ? it->text.mid(kWarningSign.size()) : it->text;
        return;
    }
}
