/*
 * Asks the node for its chain state and then its peers, cycle after cycle, until the run ends or
 * shutdown is raised. Each good answer is written to the shared status under its lock and then
 * reported as an event for the GUI thread. A step that fails ends its cycle, and the next cycle
 * starts again from the chain state.
 */
#include "run/rpcpoller.h"

#include "base/shutdown.h"
#include "rpc/clientcall.h"
#include "rpc/rpcanswers.h"
#include "run/runevents.h"
#include "run/statusstore.h"
#include "text/outsidetext.h"

#include <QDateTime>

#include <utility>

RpcPoller::RpcPoller(RunPtr run, const RunContext& context)
    : run_(std::move(run)), context_(context) {}

void RpcPoller::run() {
    const Shutdown& shutdown = context_.shutdown;
    if (!shutdown.sleep(context_.timing.first_wait_ms))
        return;
    // The reader clears active when the run ends; it is looked at only between cycles, so this
    // thread can outlast the run by a call and a pause.
    while (run_->active && !shutdown.raised()) {
        _poll_cycle();
        if (!shutdown.sleep(context_.timing.cycle_pause_ms))
            return;
    }
}

void RpcPoller::_poll_cycle() {
    QByteArray answer;
    if (!_call_client(QStringLiteral("getblockchaininfo"), &answer))
        return;
    RpcAnswers::ChainInfo chain;
    QString error;
    if (!RpcAnswers::parse_blockchain_info(answer, &chain, &error)) {
        _fail(QStringLiteral("⚠️ RPC error: %1").arg(error));
        return;
    }
    const auto status = context_.status.change_if_current(run_->id, [&](StatusSnapshot& s) {
        s.block = chain.blocks;
        // With 100 blocks of 120 headers the node is Syncing, at 120 of 120 Synced. The height is
        // set as answered, so it can also fall here, while the reader only raises it.
        s.sync = chain.blocks >= chain.headers ? SyncState::Synced : SyncState::Syncing;
    });
    // A later launch began while the call was out: the answer is dropped and the peers are not
    // asked for.
    if (!status)
        return;
    context_.events.status_polled(run_, *status);

    if (!_call_client(QStringLiteral("getpeerinfo"), &answer))
        return;
    PeerList peers;
    if (!RpcAnswers::parse_peer_info(answer, QDateTime::currentSecsSinceEpoch(), &peers, &error)) {
        _fail(QStringLiteral("⚠️ RPC error: %1").arg(error));
        return;
    }
    // The status keeps only the count; the list itself travels in the event.
    if (context_.status.change_if_current(run_->id,
                                          [&](StatusSnapshot& s) { s.peers = peers.size(); }))
        context_.events.peers_polled(run_, peers);
}

// False ends the cycle: the call failed (with its line), exited non-zero (quietly), or a
// later run has begun, which this run's poller must never poll beside.
bool RpcPoller::_call_client(const QString& method, QByteArray* answer) {
    if (!context_.status.is_current(run_->id))
        return false;
    const ClientCall::Result r = ClientCall::call_method(
        method, context_.timing.rpc_port, context_.timing.call_limit_ms, context_.shutdown.flag());
    switch (r.outcome) {
    case ClientCall::Outcome::Aborted:
        return false;
    case ClientCall::Outcome::TimedOut:
        _fail(QStringLiteral("⚠️ RPC timeout — nodo ocupado"));
        return false;
    case ClientCall::Outcome::Failed:
        _fail(QStringLiteral("⚠️ RPC error: %1").arg(r.error));
        return false;
    case ClientCall::Outcome::Finished:
        break;
    }
    if (r.exit_code != 0)
        return false;
    *answer = r.output;
    return true;
}

// An error's description may quote what the client or the node said.
void RpcPoller::_fail(const QString& text) {
    context_.events.poll_failed(OutsideText::clean(text));
}
