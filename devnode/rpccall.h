#pragma once

#include "httpreply.h"

#include <QByteArray>
#include <QString>

// One JSON-RPC request over HTTP to the node on 127.0.0.1, waiting for the whole answer.
class RpcCall {
public:
    enum class Outcome { Answered, NoConnection, Timeout, BadReply };

    RpcCall(quint16 port, const QByteArray& credentials);

    Outcome run(const QByteArray& request, int timeout_ms);
    const HttpReply& reply() const { return reply_; }

private:
    bool parse(const QByteArray& data, bool complete);

    quint16 port_;
    QByteArray credentials_;
    HttpReply reply_;
};
