#pragma once

#include <QByteArray>

// One HTTP answer of the RPC server. A raw answer is not a JSON-RPC reply: its body is
// what the client is to print verbatim. After an answer to stop, once it has gone out, the
// node shuts down.
struct RpcAnswer {
    int status = 200;
    QByteArray body;
    bool raw = false;
    bool stop = false;
};
