#pragma once

#include "node/childprocess.h"
#include "node/logoutbox.h"
#include "node/nodetypes.h"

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
    std::atomic<bool> active{true};         // running, and this is the current run
    std::atomic<bool> stopping{false};      // a stop owns the exit report of this run
    std::atomic<bool> killed{false};        // ended by a kill: its status is no exit report
    std::atomic<bool> exit_reported{false}; // the exit-code line goes out once
    std::atomic<bool> read_fault{false};    // for tests: the reader's next read fails
    bool announced = false;                 // GUI thread only: "running" went out

    // Terminate, wait, and kill when the wait runs out; nothing here emits a line.
    void end_process(int wait_ms);
    // The exit-code line, at most once per run: none for a run that was killed, or whose
    // exit status nobody has collected yet.
    std::optional<LogLine> take_exit_line();
};

using RunPtr = std::shared_ptr<DaemonRun>;
