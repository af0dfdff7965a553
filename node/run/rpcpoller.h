#pragma once

#include "run/daemonrun.h"
#include "run/runcontext.h"

#include <QByteArray>
#include <QString>

// The "RPCPoller" thread's work for one run: asks the node for its chain state and its peers
// through the command-line client, one call after the other, a cycle every few seconds until
// the run ends.
class RpcPoller {
public:
    RpcPoller(RunPtr run, const RunContext& context);

    void run();

private:
    void _poll_cycle();
    bool _call_client(const QString& method, QByteArray* answer);
    void _fail(const QString& text);

    const RunPtr run_;
    const RunContext context_;
};
