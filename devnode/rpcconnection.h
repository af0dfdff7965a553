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

private:
    void read_request();
    bool parse_head();
    bool authorized() const;
    void answer(const QByteArray& body);
    void send(const RpcAnswer& answer, const QByteArray& extra_headers = QByteArray());

    QTcpSocket* m_socket;
    QByteArray m_credentials;
    const RpcMethods& m_methods;
    int m_delay_ms;
    QByteArray m_buffer;
    QByteArray m_method;
    QByteArray m_authorization;
    int m_body_start = -1;
    qint64 m_content_length = 0;
    bool m_done = false;
    QTimer m_idle;
};
