#include "rpcconnection.h"

#include "rpcmethods.h"

#include <QTcpSocket>

namespace {
const int max_head = 16 * 1024;
const qint64 max_body = 1 << 20;
const int idle_ms = 30000;

QByteArray reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    default:
        return "Internal Server Error";
    }
}
} // namespace

RpcConnection::RpcConnection(QTcpSocket* socket, const QByteArray& credentials,
                             const RpcMethods& methods, int delay_ms, QObject* parent)
    : QObject(parent), m_socket(socket), m_credentials(credentials), m_methods(methods),
      m_delay_ms(delay_ms) {
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &RpcConnection::read_request);
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    // A client that never finishes its request must not hold its connection for ever.
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, m_socket, &QTcpSocket::abort);
    m_idle.start(idle_ms);
    read_request();
}

void RpcConnection::read_request() {
    if (m_done) {
        m_socket->readAll();
        return;
    }
    m_buffer += m_socket->readAll();
    if (m_body_start < 0 && !parse_head())
        return;
    if (m_buffer.size() - m_body_start < m_content_length)
        return;
    m_done = true;
    m_idle.stop();

    if (m_method != "POST") {
        send({405, "JSONRPC server handles only POST requests\n", false});
        return;
    }
    if (!authorized()) {
        send({401, QByteArray(), false}, "WWW-Authenticate: Basic realm=\"jsonrpc\"\r\n");
        return;
    }
    const QByteArray body = m_buffer.mid(m_body_start, static_cast<int>(m_content_length));
    if (m_delay_ms <= 0) {
        answer(body);
        return;
    }
    QTimer::singleShot(m_delay_ms, this, [this, body] { answer(body); });
}

// Reads the request line and headers once they are complete; false while they are not.
bool RpcConnection::parse_head() {
    const int end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_buffer.size() > max_head) {
            m_done = true;
            send({413, QByteArray(), false});
        }
        return false;
    }
    m_body_start = end + 4;
    const QList<QByteArray> lines = m_buffer.left(end).split('\n');
    m_method = lines.value(0).split(' ').value(0);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "authorization")
            m_authorization = value;
        else if (name == "content-length")
            m_content_length = value.toLongLong();
    }
    if (m_content_length < 0 || m_content_length > max_body) {
        m_done = true;
        send({413, QByteArray(), false});
        return false;
    }
    return true;
}

bool RpcConnection::authorized() const {
    if (!m_authorization.startsWith("Basic ") || m_credentials.isEmpty())
        return false;
    return QByteArray::fromBase64(m_authorization.mid(6).trimmed()) == m_credentials;
}

void RpcConnection::answer(const QByteArray& body) {
    send(m_methods.handle(body));
}

void RpcConnection::send(const RpcAnswer& answer, const QByteArray& extra_headers) {
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reason(answer.status) + "\r\n";
    head += answer.raw ? "Content-Type: text/plain\r\nX-Devnode-Raw: 1\r\n"
                       : "Content-Type: application/json\r\n";
    head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    head += "Connection: close\r\n";
    head += extra_headers;
    head += "\r\n";
    m_socket->write(head + answer.body);
    m_socket->disconnectFromHost();
}
