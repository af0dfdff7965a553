/*
 * Takes one HTTP request from a socket, answers it and closes the connection. read_request()
 * gathers bytes until the head and the announced body are there, then checks the HTTP method and
 * the credentials and passes the body to RpcMethods, at once or after the delay. done_ marks that
 * the outcome is settled, and later input is discarded. The disconnect at the end of send() leads
 * to the object deleting itself.
 */
#include "rpcconnection.h"

#include "rpcmethods.h"

#include <QTcpSocket>

namespace {
// A limit on a head whose end has not been found yet; max_body applies to the announced length,
// before the body is gathered.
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
    : QObject(parent), socket_(socket), credentials_(credentials), methods_(methods),
      delay_ms_(delay_ms) {
    // The socket becomes a child, so it is destroyed along with this object.
    socket_->setParent(this);
    connect(socket_, &QTcpSocket::readyRead, this, &RpcConnection::read_request);
    connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    // A client that never finishes its request must not hold its connection for ever.
    idle_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, socket_, &QTcpSocket::abort);
    // Not restarted when data arrives: the whole request has to be in within these 30 seconds.
    idle_.start(idle_ms);
    // Bytes that came before readyRead was connected would give no signal of their own, so they
    // are fetched now.
    read_request();
}

void RpcConnection::read_request() {
    if (done_) {
        socket_->readAll();
        return;
    }
    buffer_ += socket_->readAll();
    // body_start_ turns non-negative once the head has been parsed, so the head is parsed only
    // once however many pieces the body comes in.
    if (body_start_ < 0 && !parse_head())
        return;
    // With the body starting at 200 and a length of 50, nothing happens until 250 bytes are there.
    if (buffer_.size() - body_start_ < content_length_)
        return;
    // Set before answering, so that bytes arriving during the delay can't bring about a second
    // answer.
    done_ = true;
    idle_.stop();

    if (method_ != "POST") {
        send({405, "JSONRPC server handles only POST requests\n", false});
        return;
    }
    if (!authorized()) {
        send({401, QByteArray(), false}, "WWW-Authenticate: Basic realm=\"jsonrpc\"\r\n");
        return;
    }
    const QByteArray body = buffer_.mid(body_start_, static_cast<int>(content_length_));
    if (delay_ms_ <= 0) {
        answer(body);
        return;
    }
    // Having this as its context cancels the call if the connection is deleted first. The body is
    // captured by value, since the local one is gone by then.
    QTimer::singleShot(delay_ms_, this, [this, body] { answer(body); });
}

// Reads the request line and headers once they are complete; false while they are not.
bool RpcConnection::parse_head() {
    const int end = buffer_.indexOf("\r\n\r\n");
    if (end < 0) {
        if (buffer_.size() > max_head) {
            done_ = true;
            send({413, QByteArray(), false});
        }
        return false;
    }
    body_start_ = end + 4;
    const QList<QByteArray> lines = buffer_.left(end).split('\n');
    method_ = lines.value(0).split(' ').value(0);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        // Skips lines with no colon (-1) or with nothing before it (0).
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "authorization")
            authorization_ = value;
        else if (name == "content-length")
            content_length_ = value.toLongLong();
    }
    // Without the header the length stays 0, and the request counts as complete with an empty
    // body.
    if (content_length_ < 0 || content_length_ > max_body) {
        done_ = true;
        send({413, QByteArray(), false});
        return false;
    }
    return true;
}

bool RpcConnection::authorized() const {
    // Empty credentials refuse everyone; otherwise a header that decodes to nothing would match
    // them.
    if (!authorization_.startsWith("Basic ") || credentials_.isEmpty())
        return false;
    return QByteArray::fromBase64(authorization_.mid(6).trimmed()) == credentials_;
}

void RpcConnection::answer(const QByteArray& body) {
    send(methods_.handle(body));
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
    // The node goes once its answer is out, as a real node's stop answers first.
    if (answer.stop)
        connect(socket_, &QTcpSocket::disconnected, this, &RpcConnection::stop_requested);
    // disconnectFromHost() lets the pending bytes go out before it closes, so disconnected, and
    // with it stop_requested, comes after the answer.
    socket_->write(head + answer.body);
    socket_->disconnectFromHost();
}
