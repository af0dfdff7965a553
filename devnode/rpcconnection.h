#pragma once

#include "rpcanswer.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

class QTcpSocket;
class RpcMethods;

// One HTTP connection to the RPC server: reads a request, checks its Basic credentials and
// answers after the configured delay without holding up any other connection.
class RpcConnection : public QObject {
    Q_OBJECT

public:
    RpcConnection(QTcpSocket* socket, const QByteArray& credentials, const RpcMethods& methods,
                  int delay_ms, QObject* parent = nullptr);

signals:
    // An answer to stop has gone out.
    void stop_requested();

private:
    void read_request();
    bool parse_head();
    bool authorized() const;
    void answer(const QByteArray& body);
    void send(const RpcAnswer& answer, const QByteArray& extra_headers = QByteArray());

    QTcpSocket* socket_;
    QByteArray credentials_;
    const RpcMethods& methods_;
    int delay_ms_;
    QByteArray buffer_;
    QByteArray method_;
    QByteArray authorization_;
    int body_start_ = -1;
    qint64 content_length_ = 0;
    bool done_ = false;
    QTimer idle_;
};
