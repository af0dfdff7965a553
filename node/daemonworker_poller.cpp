// The "RPCPoller" side of DaemonWorker: asks the node for its chain state and its peers
// through the command-line client, one call after the other.
#include "node/daemonworker.h"

#include "node/clientcall.h"
#include "node/daemonrun.h"
#include "node/outsidetext.h"
#include "node/resourcepath.h"
#include "node/rpcanswers.h"

#include <QDateTime>

void DaemonWorker::_rpc_poller(const RunPtr& run) {
    if (!_sleep(timing_.first_wait_ms))
        return;
    while (run->active && !shutdown_) {
        _poll_cycle(run);
        if (!_sleep(timing_.cycle_pause_ms))
            return;
    }
}

void DaemonWorker::_poll_cycle(const RunPtr& run) {
    QByteArray answer;
    if (!_call_client(run, QStringLiteral("getblockchaininfo"), &answer))
        return;
    RpcAnswers::ChainInfo chain;
    QString error;
    if (!RpcAnswers::parse_blockchain_info(answer, &chain, &error)) {
        _post_line(QStringLiteral("⚠️ RPC error: %1").arg(error));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!_is_current(*run))
            return;
        const bool synced = chain.blocks >= chain.headers;
        status_.block = chain.blocks;
        status_.sync = synced ? SyncState::Synced : SyncState::Syncing;
    }
    // A node that logs nothing is known to run once it answers.
    _post([this, run] { _announce_running(*run); });
    _emit_status(run);

    if (!_call_client(run, QStringLiteral("getpeerinfo"), &answer))
        return;
    PeerList peers;
    if (!RpcAnswers::parse_peer_info(answer, QDateTime::currentSecsSinceEpoch(), &peers, &error)) {
        _post_line(QStringLiteral("⚠️ RPC error: %1").arg(error));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!_is_current(*run))
            return;
        status_.peers = peers.size();
    }
    _post([this, run, peers] {
        if (_is_current(*run))
            emit peers_update(peers);
    });
}

// False ends the cycle: the call failed (with its line), exited non-zero (quietly), or a
// later run has begun, which this run's poller must never poll beside.
bool DaemonWorker::_call_client(const RunPtr& run, const QString& method, QByteArray* answer) {
    if (!_is_current(*run))
        return false;
    const QStringList args = {QStringLiteral("-datadir=."),
                              QStringLiteral("-rpcport=%1").arg(timing_.rpc_port), method};
    const ClientCall::Result r = ClientCall::run(resource_path(QStringLiteral("quarnel-cli.exe")),
                                                 args, timing_.call_limit_ms, shutdown_);
    switch (r.outcome) {
    case ClientCall::Outcome::Aborted:
        return false;
    case ClientCall::Outcome::TimedOut:
        _post_line(QStringLiteral("⚠️ RPC timeout — nodo ocupado"));
        return false;
    case ClientCall::Outcome::Failed:
        _post_line(QStringLiteral("⚠️ RPC error: %1").arg(r.error));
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
void DaemonWorker::_post_line(const QString& text) {
    const QString line = OutsideText::clean(text);
    _post([this, line] { emit log_message(line, level_name(LogLevel::Error)); });
}
