/*
 * Accepts loopback TCP clients and hands each socket to an RpcConnection together with the
 * credentials, the shared methods and the delay; a stop request from any connection comes out as
 * this server's own signal.
 */
#include "rpcserver.h"

#include "rpcconnection.h"

#include <QTcpSocket>
#include <algorithm>
#include <cmath>

RpcServer::RpcServer(const RpcMethods& methods, QObject* parent)
    : QObject(parent), methods_(methods) {
    connect(&server_, &QTcpServer::newConnection, this, &RpcServer::accept);
}

bool RpcServer::listen(quint16 port, QString* error) {
    if (server_.listen(QHostAddress::LocalHost, port))
        return true;
    *error = server_.errorString();
    return false;
}

void RpcServer::set_delay(double seconds) {
    // The one-day cap keeps large values within int: 100000 s becomes 86400000 ms, and 0.25 s
    // becomes 250.
    delay_ms_ = static_cast<int>(std::lround(std::min(seconds, 86400.0) * 1000.0));
}

void RpcServer::accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        auto* connection = new RpcConnection(socket, credentials_, methods_, delay_ms_, this);
        connect(connection, &RpcConnection::stop_requested, this, &RpcServer::stop_requested);
    }
}
