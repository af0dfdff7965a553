#include "run/rpcpoller.h"

#include "base/shutdown.h"
#include "rpc/clientcall.h"
#include "rpc/rpcanswers.h"
#include "run/runevents.h"
#include "run/statusstore.h"
#include "text/outsidetext.h"
#include "text/startstep.h"

#include <QDateTime>

#include <utility>

RpcPoller::RpcPoller(RunPtr run, const RunContext& context)
    : run_(std::move(run)), context_(context) {}

void RpcPoller::run() {
    const Shutdown& shutdown = context_.shutdown;
    if (!shutdown.sleep(context_.timing.first_wait_ms))
        return;
    while (run_->active && !shutdown.raised()) {
        _poll_cycle();
        if (!shutdown.sleep(context_.timing.cycle_pause_ms))
            return;
    }
}

void RpcPoller::_poll_cycle() {
    QByteArray answer;
    if (!_call_client(QStringLiteral("getblockchaininfo"), &answer)) {
        _read_start_step();
        return;
    }
    RpcAnswers::ChainInfo chain;
    QString error;
    if (!RpcAnswers::parse_blockchain_info(answer, &chain, &error)) {
        _fail(QStringLiteral("⚠️ RPC error: %1").arg(error));
        return;
    }
    const auto status = context_.status.change_if_current(run_->id, [&](StatusSnapshot& s) {
        s.block = chain.blocks;
        s.headers = chain.headers;
        s.progress = chain.progress;
        s.sync = chain.blocks >= chain.headers ? SyncState::Synced : SyncState::Syncing;
        // A node that answers has started.
        s.step.clear();
        s.step_percent = -1;
    });
    if (!status)
        return;
    run_->answered = true;
    context_.events.status_polled(run_, *status);

    if (!_call_client(QStringLiteral("getpeerinfo"), &answer))
        return;
    PeerList peers;
    if (!RpcAnswers::parse_peer_info(answer, QDateTime::currentSecsSinceEpoch(), &peers, &error)) {
        _fail(QStringLiteral("⚠️ RPC error: %1").arg(error));
        return;
    }
    // The count goes out with the list it counts, so the card always agrees with the table.
    const auto counted = context_.status.change_if_current(run_->id, [&](StatusSnapshot& s) {
        s.peers = peers.size();
        s.peers_known = true;
    });
    if (counted)
        context_.events.peers_polled(run_, peers, *counted);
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
    if (r.exit_code != 0) {
        error_output_ = r.error_output;
        return false;
    }
    *answer = r.output;
    return true;
}

// A node that is still starting answers with the step it is on. The log may have told the
// same step with its percent, which the answer keeps.
void RpcPoller::_read_start_step() {
    QString message;
    if (run_->answered || !RpcAnswers::parse_starting(std::exchange(error_output_, {}), &message))
        return;
    const StartStep step = StartStep::from_message(message);
    if (!step.found())
        return;
    const auto status = context_.status.change_if_current(run_->id, [&](StatusSnapshot& s) {
        if (s.step != step.text)
            s.step_percent = step.percent;
        s.step = step.text;
    });
    if (status)
        context_.events.step_polled(run_, *status);
}

// An error's description may quote what the client or the node said.
void RpcPoller::_fail(const QString& text) {
    context_.events.poll_failed(OutsideText::clean(text));
}
