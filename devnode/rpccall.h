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
    const HttpReply& reply() const { return m_reply; }

private:
    bool parse(const QByteArray& data, bool complete);

    quint16 m_port;
    QByteArray m_credentials;
    HttpReply m_reply;
};
