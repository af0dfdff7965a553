#pragma once

#include "base/nodetypes.h"
#include "pipe/logoutbox.h"
#include "process/childprocess.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

class QThread;

// One launch of the daemon: its process, the threads that serve it, and what they hand
// to the GUI thread. Nothing of one run can touch another.
struct DaemonRun {
    uint64_t id = 0;
    ChildProcess process;
    LogOutbox outbox;
    QThread* reader = nullptr; // owned by the supervisor, deleted once joined
    QThread* poller = nullptr;
    QThread* stopper = nullptr;              // asks the node to stop, and kills it at the limit
    std::atomic<bool> active{true};          // running, and this is the current run
    std::atomic<bool> stop_requested{false}; // the stop has begun; it begins once
    std::atomic<bool> killed{false};         // ended by the last-resort kill
    std::atomic<bool> force_kill{false};     // the user chose that kill before the limit
    std::atomic<bool> answered{false};       // its node has answered getblockchaininfo
    std::atomic<bool> read_failed{false};    // its end tells no exit code
    std::atomic<bool> exit_reported{false};  // the exit-code line goes out once
    // A stop call after the node's end would reach the next launch's node, on the same port:
    // once the node has ended (or the supervisor goes) the stopper's call is cut short, and
    // the exit report waits while one is under way.
    std::atomic<bool> calls_cut{false};
    std::atomic<bool> stop_calling{false};
    bool announced = false; // GUI thread only: "running" went out

    // The exit line, at most once per run: the kill's line for a run that had to be killed
    // (shutdown_limit_ms is how long it had), none for a run whose exit status nobody has
    // collected or whose reading failed, else the exit code's.
    std::optional<LogLine> take_exit_line(int shutdown_limit_ms);
};

using RunPtr = std::shared_ptr<DaemonRun>;
