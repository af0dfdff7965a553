#pragma once

#include "base/nodetypes.h"
#include "run/daemonrun.h"

#include <QObject>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// One thing a run's thread reports to the GUI thread.
struct RunEvent {
    enum class Kind {
        LinesWaiting, // the run's outbox went from empty to holding lines or a status
        StatusPolled, // the node answered with its chain state; status as then stored
        PeersPolled,  // the node answered with its peers
        PollFailed,   // a client call failed; line holds the clean console line
        OutputEnded,  // the reader is done: the daemon's output has ended, the daemon reaped
    };
    Kind kind;
    RunPtr run;
    StatusSnapshot status;
    PeerList peers;
    std::optional<LogLine> line; // PollFailed: the error; OutputEnded: the exit-code line, if any
};

// The one way from a run's threads to the GUI thread: events are queued in the order they
// were reported and handed to the handler there. The queued call that wakes the GUI thread
// carries no data, so every handoff goes through this one lock, which the thread checker
// sees; one wake-up serves every event reported until it runs.
class RunEvents : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const RunEvent&)>;
    // Lives on the thread that creates it, where the handler runs.
    explicit RunEvents(Handler handler);

    // Any thread.
    void lines_waiting(const RunPtr& run);
    void status_polled(const RunPtr& run, const StatusSnapshot& status);
    void peers_polled(const RunPtr& run, const PeerList& peers);
    void poll_failed(const QString& line);
    void output_ended(const RunPtr& run, const std::optional<LogLine>& exit_line);

private slots:
    void drain();

private:
    void post(RunEvent event);

    const Handler handler_;
    std::mutex mutex_;
    std::vector<RunEvent> queue_;
    bool woken_ = false;
};
