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
    void set_credentials(const QByteArray& user_password) { credentials_ = user_password; }
    void set_delay(double seconds);
    void close() { server_.close(); }

signals:
    // A client's stop has been answered.
    void stop_requested();

private:
    void accept();

    const RpcMethods& methods_;
    QTcpServer server_;
    QByteArray credentials_;
    int delay_ms_ = 0;
};
