#pragma once

#include "node/childprocess.h"
#include "node/logoutbox.h"

#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>

// One launch of the daemon: its process, the threads that serve it, and what they hand
// to the GUI thread. Nothing of one run can touch another.
struct DaemonRun {
    uint64_t id = 0;
    ChildProcess process;
    LogOutbox outbox;
    QThread* reader = nullptr; // owned by the worker, deleted once finished
    QThread* poller = nullptr;
    std::atomic<bool> active{true};         // running, and this is the current run
    std::atomic<bool> stopping{false};      // a stop owns the exit report of this run
    std::atomic<bool> killed{false};        // ended by a kill: its status is no exit report
    std::atomic<bool> exit_reported{false}; // the exit-code line goes out once
    bool announced = false;                 // GUI thread only: "running" went out
};
