#include "rpcserver.h"

#include "rpcconnection.h"

#include <QTcpSocket>
#include <algorithm>
#include <cmath>

RpcServer::RpcServer(const RpcMethods& methods, QObject* parent)
    : QObject(parent), m_methods(methods) {
    connect(&m_server, &QTcpServer::newConnection, this, &RpcServer::accept);
}

bool RpcServer::listen(quint16 port, QString* error) {
    if (m_server.listen(QHostAddress::LocalHost, port))
        return true;
    *error = m_server.errorString();
    return false;
}

void RpcServer::set_delay(double seconds) {
    m_delay_ms = static_cast<int>(std::lround(std::min(seconds, 86400.0) * 1000.0));
}

void RpcServer::accept() {
    while (QTcpSocket* socket = m_server.nextPendingConnection())
        new RpcConnection(socket, m_credentials, m_methods, m_delay_ms, this);
}
