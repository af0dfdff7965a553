/*
 * Sends one request over a blocking socket and collects the answer until it is whole, the peer
 * closes or the time is up. run() adds whatever has arrived to one buffer and lets parse() look at
 * it afresh each time. parse() fills reply_ only when the answer is complete, so reply() has
 * meaning after Answered alone.
 */
#include "rpccall.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <algorithm>

RpcCall::RpcCall(quint16 port, const QByteArray& credentials)
    : port_(port), credentials_(credentials) {}

RpcCall::Outcome RpcCall::run(const QByteArray& request, int timeout_ms) {
    QElapsedTimer clock;
    clock.start();
    // One limit covers connecting and reading together: of 5000 ms, a connect that took 1200
    // leaves 3800. The floor of 1 matters because Qt takes a wait of -1 as no limit at all.
    const auto remaining = [&] {
        return static_cast<int>(std::max<qint64>(1, timeout_ms - clock.elapsed()));
    };

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port_);
    if (!socket.waitForConnected(remaining()))
        return Outcome::NoConnection;

    QByteArray head = "POST / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port_) +
                      "\r\nConnection: close\r\nAuthorization: Basic " + credentials_.toBase64() +
                      "\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(request.size()) + "\r\n\r\n";
    socket.write(head + request);

    QByteArray data;
    while (true) {
        if (clock.elapsed() >= timeout_ms)
            return Outcome::Timeout;
        const bool ready = socket.waitForReadyRead(remaining());
        // Read even if the wait failed, as the last bytes may have come together with the close.
        data += socket.readAll();
        const bool closed = socket.state() != QAbstractSocket::ConnectedState;
        // Tried before the test for a close, because an answer without a length is complete only
        // through that close.
        if (parse(data, closed))
            return Outcome::Answered;
        if (closed)
            return Outcome::BadReply;
        if (!ready && clock.elapsed() >= timeout_ms)
            return Outcome::Timeout;
    }
}

// True once data holds a whole answer: its Content-Length, or everything up to the close.
bool RpcCall::parse(const QByteArray& data, bool complete) {
    const int end = data.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    const QList<QByteArray> lines = data.left(end).split('\n');
    const QList<QByteArray> status_line = lines.value(0).trimmed().split(' ');
    if (!status_line.value(0).startsWith("HTTP/"))
        return false;
    // -1 stands for no Content-Length, which differs from a length of 0.
    qint64 length = -1;
    bool raw = false;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        const QByteArray name = line.left(colon).trimmed().toLower();
        if (name == "content-length")
            length = line.mid(colon + 1).trimmed().toLongLong();
        else if (name == "x-devnode-raw")
            raw = line.mid(colon + 1).trimmed() == "1";
    }
    const QByteArray body = data.mid(end + 4);
    // With a length of 10 and 6 bytes here, more must come; without a length only the close ends
    // the body.
    if (length >= 0 ? body.size() < length : !complete)
        return false;
    reply_.status = status_line.value(1).toInt();
    // Bytes beyond the stated length are cut off.
    reply_.body = length >= 0 ? body.left(static_cast<int>(length)) : body;
    reply_.raw = raw;
    return true;
}
