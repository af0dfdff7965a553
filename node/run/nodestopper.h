#pragma once

#include "run/daemonrun.h"
#include "run/runcontext.h"

#include <QElapsedTimer>

// A run's stop, off the GUI thread: asks the node to shut down, gives it the time it needs,
// and kills it only when that runs out. It writes no console line; the reader, which owns
// the run's end, reports how it ended.
class NodeStopper {
public:
    NodeStopper(RunPtr run, const RunContext& context);

    void run();

private:
    // True when the node took the request, or has ended already.
    bool _ask();
    // True once the node has ended; false when the time since the request reached until_ms,
    // or the supervisor is going away.
    bool _wait_for_end(qint64 until_ms);

    const RunPtr run_;
    const RunContext context_;
    QElapsedTimer clock_; // since the request
};
