#pragma once

#include "base/nodetypes.h"

class RunEvents;
class Shutdown;
class StatusStore;

// All that a run's reader and poller may touch besides their run.
struct RunContext {
    StatusStore& status;
    RunEvents& events;
    const Shutdown& shutdown;
    const SupervisorTiming& timing;
};
