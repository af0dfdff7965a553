/*
 * Queues what a run's threads report and hands it, in order, to the handler on the thread this
 * object lives on.
 */
#include "run/runevents.h"

#include <utility>

RunEvents::RunEvents(Handler handler) : handler_(std::move(handler)) {}

void RunEvents::lines_waiting(const RunPtr& run) {
    post({RunEvent::Kind::LinesWaiting, run, {}, {}, std::nullopt});
}

void RunEvents::status_polled(const RunPtr& run, const StatusSnapshot& status) {
    post({RunEvent::Kind::StatusPolled, run, status, {}, std::nullopt});
}

void RunEvents::peers_polled(const RunPtr& run, const PeerList& peers) {
    post({RunEvent::Kind::PeersPolled, run, {}, peers, std::nullopt});
}

void RunEvents::poll_failed(const QString& line) {
    post({RunEvent::Kind::PollFailed, nullptr, {}, {}, LogLine{line, LogLevel::Error}});
}

void RunEvents::output_ended(const RunPtr& run, const std::optional<LogLine>& exit_line) {
    post({RunEvent::Kind::OutputEnded, run, {}, {}, exit_line});
}

void RunEvents::post(RunEvent event) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(event));
        // Only the post that finds woken_ false schedules a drain: three events posted before it
        // runs cause one queued call.
        wake = !std::exchange(woken_, true);
    }
    if (wake)
        QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
}

void RunEvents::drain() {
    std::vector<RunEvent> events;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Emptying the queue and clearing woken_ under one lock means a later post wakes again, so
        // no event is stranded. The handler then runs unlocked and may itself post.
        events.swap(queue_);
        woken_ = false;
    }
    for (const RunEvent& event : events)
        handler_(event);
}
