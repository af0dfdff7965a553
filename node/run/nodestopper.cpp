#include "run/nodestopper.h"

#include "base/shutdown.h"
#include "rpc/clientcall.h"

#include <algorithm>
#include <utility>

namespace {
// How often a waiting stopper looks whether the node has ended.
constexpr qint64 look_ms = 100;

#ifdef Q_OS_WIN
// Windows has no terminate request: TerminateProcess is a kill. The node's own RPC command is
// the only request there.
constexpr bool has_terminate_request = false;
#else
constexpr bool has_terminate_request = true;
#endif
} // namespace

NodeStopper::NodeStopper(RunPtr run, const RunContext& context)
    : run_(std::move(run)), context_(context) {}

void NodeStopper::run() {
    clock_.start();
    const qint64 limit = context_.timing.shutdown_limit_ms;
    // The signal also reaches a node whose RPC is not up yet, still loading its block index.
    // It goes once; the call is asked again while it fails, since a node may ignore the signal
    // yet take the call once it has loaded.
    if (has_terminate_request)
        run_->process.terminate();
    for (;;) {
        const qint64 asked_at = clock_.elapsed();
        if (_ask())
            break;
        if (_wait_for_end(std::min(asked_at + context_.timing.stop_retry_ms, limit)) ||
            context_.shutdown.raised())
            return;
        if (clock_.elapsed() >= limit || run_->force_kill)
            break;
    }
    if (_wait_for_end(limit) || context_.shutdown.raised())
        return;
    // The last resort, for a node that ignores the request or hangs. The kill reaches what is
    // left of the run: the node's process group, its job.
    run_->killed = true;
    if (!run_->process.kill())
        run_->killed = false; // it ended by itself just now
}

bool NodeStopper::_ask() {
    const qint64 left = context_.timing.shutdown_limit_ms - clock_.elapsed();
    // Marked before the reader's last look: either it waits for this call, or this call sees
    // the node's end and is not made.
    run_->stop_calling = true;
    // Forced: no call to wait for, the kill comes next.
    if (left <= 0 || run_->force_kill || run_->calls_cut || run_->process.has_exited()) {
        run_->stop_calling = false;
        return true;
    }
    const int limit_ms = static_cast<int>(std::min<qint64>(context_.timing.call_limit_ms, left));
    const ClientCall::Result r = ClientCall::call_method(
        QStringLiteral("stop"), context_.timing.rpc_port, limit_ms, run_->calls_cut);
    run_->stop_calling = false;
    return r.outcome == ClientCall::Outcome::Finished && r.exit_code == 0;
}

bool NodeStopper::_wait_for_end(qint64 until_ms) {
    for (;;) {
        if (run_->process.has_exited())
            return true;
        if (run_->force_kill)
            return false;
        const qint64 left = until_ms - clock_.elapsed();
        if (left <= 0 || !context_.shutdown.sleep(static_cast<int>(std::min(left, look_ms))))
            return false;
    }
}
