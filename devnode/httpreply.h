#pragma once

#include <QByteArray>

// The node's HTTP answer as the client received it.
struct HttpReply {
    int status = 0;
    QByteArray body;
    // The node asks for its body to be printed verbatim instead of read as JSON-RPC.
    bool raw = false;
};
