#pragma once

#include <QObject>
#include <QTcpServer>

class RpcMethods;

// JSON-RPC over HTTP on the loopback interface only.
class RpcServer : public QObject {
    Q_OBJECT

public:
    RpcServer(const RpcMethods& methods, QObject* parent = nullptr);

    bool listen(quint16 port, QString* error);
    // Every request is refused with 401 until credentials are set.
    void set_credentials(const QByteArray& user_password) { m_credentials = user_password; }
    void set_delay(double seconds);
    void close() { m_server.close(); }

private:
    void accept();

    const RpcMethods& m_methods;
    QTcpServer m_server;
    QByteArray m_credentials;
    int m_delay_ms = 0;
};
