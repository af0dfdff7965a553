/*
 * Turns a command line into one JSON-RPC request, and the answer into text and an exit code. run()
 * checks the arguments, applies the client_ settings from the data directory's configuration,
 * picks the port and reads the cookie; call() then sends the request and sorts the outcomes.
 * Results leave through print() and errors through fail(), whose return values become the result
 * of run().
 */
#include "cliclient.h"

#include "cookiefile.h"
#include "fdwriter.h"
#include "rpccall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <unistd.h>

namespace {
const int answer_timeout_ms = 60000;

QString no_connection(quint16 port, const QString& detail) {
    return QStringLiteral("error: Could not connect to the server 127.0.0.1:%1%2\n\n"
                          "Make sure the vedivuzo server is running and that you are "
                          "connecting to the correct RPC port.")
        .arg(port)
        .arg(detail);
}
} // namespace

// config_ loads from the absolute datadir_, so the header must keep datadir_ declared ahead of
// config_: members are initialised in declaration order.
CliClient::CliClient(const CommandLine& args)
    : args_(args), datadir_(QDir(args.datadir()).absolutePath()),
      config_(DevnodeConfig::load(datadir_)) {}

// The port comes from client_rpcport if that is set, else from an -rpcport above 0, else from the
// configuration's rpcport, else it is 25173. An absent -rpcport reads as -1 and so falls through.
int CliClient::run() {
    if (args_.positional().isEmpty())
        return fail(QStringLiteral("error: too few parameters (need at least a method)"));
    if (!QFileInfo(datadir_).isDir()) {
        return fail(QStringLiteral("error: Specified data directory \"%1\" does not exist.")
                        .arg(args_.datadir()));
    }
    if (args_.rpcport_invalid())
        return fail(QStringLiteral("error: Invalid port provided in -rpcport"));

    const QString method = args_.positional().constFirst();
    // client_log: every call leaves its method there first, so a test can count the calls
    // that leave nothing else behind.
    if (config_.has(QStringLiteral("client_log"))) {
        // A relative name lands in the data directory, an absolute one is used as it is. If the
        // file cannot be opened, the call goes on without an entry.
        QFile log(QDir(datadir_).filePath(config_.text(QStringLiteral("client_log"))));
        if (log.open(QIODevice::WriteOnly | QIODevice::Append))
            log.write(method.toUtf8() + '\n');
    }
    // client_delay: a client held up, as on a loaded machine, before it reads the cookie and
    // calls.
    const double delay = config_.seconds(QStringLiteral("client_delay"), 0);
    if (delay > 0)
        QThread::msleep(static_cast<unsigned long>(delay * 1000));
    // With client_fail=stop only the method stop ends here, with all every method does. No request
    // is sent, and the exit code is 1 unless client_fail_code gives another.
    const QString failing = config_.text(QStringLiteral("client_fail"), QStringLiteral("none"));
    if (failing == QLatin1String("all") || failing == method) {
        return fail(QStringLiteral("error: %1 failed in the client (client_fail)").arg(method),
                    static_cast<int>(config_.count(QStringLiteral("client_fail_code"), 1)));
    }

    // client_rpcport lets a test move a node whose dashboard always names the usual port.
    const quint16 port = static_cast<quint16>(
        config_.has(QStringLiteral("client_rpcport"))
            ? config_.count(QStringLiteral("client_rpcport"), 25173)
        : args_.rpcport() > 0 ? args_.rpcport()
                              : config_.count(QStringLiteral("rpcport"), 25173));
    const QByteArray credentials = CookieFile::read(datadir_);
    if (credentials.isEmpty()) {
        return fail(no_connection(
            port,
            QStringLiteral(" (no authentication cookie at %1)").arg(CookieFile::path(datadir_))));
    }
    return call(method, port, credentials);
}

int CliClient::call(const QString& method, quint16 port, const QByteArray& credentials) {
    QJsonArray params;
    // Each parameter goes out as a JSON string: a 5 on the command line is sent as "5", not as a
    // number.
    for (const QString& param : args_.positional().mid(1))
        params.append(param);
    const QJsonObject request{{QStringLiteral("jsonrpc"), QStringLiteral("1.0")},
                              {QStringLiteral("id"), 1},
                              {QStringLiteral("method"), method},
                              {QStringLiteral("params"), params}};

    RpcCall rpc(port, credentials);
    switch (rpc.run(QJsonDocument(request).toJson(QJsonDocument::Compact), answer_timeout_ms)) {
    case RpcCall::Outcome::NoConnection:
        return fail(no_connection(port, QString()));
    case RpcCall::Outcome::Timeout:
        return fail(QStringLiteral("error: timeout: no answer from the server 127.0.0.1:%1 "
                                   "within %2 seconds")
                        .arg(port)
                        .arg(answer_timeout_ms / 1000));
    case RpcCall::Outcome::BadReply:
        return fail(QStringLiteral("error: no response from server"));
    case RpcCall::Outcome::Answered:
        break;
    }

    const HttpReply& reply = rpc.reply();
    if (reply.status == 401)
        return fail(
            QStringLiteral("error: Authorization failed: Incorrect rpcuser or rpcpassword"));
    // A raw body is printed byte for byte, so it has to leave before the JSON parsing, which would
    // reject plain text.
    if (reply.raw && reply.status == 200)
        return print(reply.body);

    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    if (!doc.isObject())
        return fail(QStringLiteral("error: couldn't parse reply from server"));
    const QJsonObject answer = doc.object();
    // The error object is looked at before the HTTP status, so a reply with both shows the node's
    // own code and message instead of the bare status. That code is only printed; the exit code
    // stays 1.
    const QJsonValue error = answer.value(QStringLiteral("error"));
    if (error.isObject()) {
        const QJsonObject e = error.toObject();
        return fail(QStringLiteral("error code: %1\nerror message:\n%2")
                        .arg(e.value(QStringLiteral("code")).toInt())
                        .arg(e.value(QStringLiteral("message")).toString()));
    }
    if (reply.status != 200 || !answer.contains(QStringLiteral("result")))
        return fail(QStringLiteral("error: server returned HTTP error %1").arg(reply.status));
    return print(format(answer.value(QStringLiteral("result"))));
}

int CliClient::print(const QByteArray& text) const {
    // This many spaces go out ahead of the text, none by default. A failed write of either part
    // gives exit code 1.
    const qint64 padding = config_.count(QStringLiteral("client_output_bytes"), 0);
    if (!FdWriter::write_repeated(STDOUT_FILENO, ' ', padding) ||
        !FdWriter::write_all(STDOUT_FILENO, text))
        return 1;
    return 0;
}

// Containers indented, strings as they are, other values as JSON text.
QByteArray CliClient::format(const QJsonValue& result) {
    if (result.isObject())
        return QJsonDocument(result.toObject()).toJson(QJsonDocument::Indented);
    if (result.isArray())
        return QJsonDocument(result.toArray()).toJson(QJsonDocument::Indented);
    if (result.isString())
        return result.toString().toUtf8() + '\n';
    // Null prints nothing, not even a newline, and still counts as success.
    if (result.isNull() || result.isUndefined())
        return QByteArray();
    // QJsonDocument holds only objects and arrays, so a bare value is wrapped and the brackets cut
    // off again: true becomes [true], 6 bytes, and mid(1, 4) gives back true.
    const QByteArray wrapped = QJsonDocument(QJsonArray{result}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2) + '\n';
}

int CliClient::fail(const QString& message, int exit_code) {
    FdWriter::write_all(STDERR_FILENO, message.toUtf8() + '\n');
    return exit_code;
}
