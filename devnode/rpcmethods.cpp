/*
 * Answers the node's JSON-RPC calls: handle() parses the request body, dispatch() chooses the
 * result by method name, and the JSON text goes back with an HTTP status in an RpcAnswer. Conf
 * settings can replace a result, the strongest first: a whole file, then a malformed shape, then
 * single fields or a scripted peer list. Without them the values come from the chain and peer
 * simulators, asked afresh on each call.
 */
#include "rpcmethods.h"

#include "chainformat.h"
#include "chainsimulator.h"
#include "devnodeconfig.h"
#include "peersimulator.h"
#include "scriptedpeers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace {

// Each name is matched against the request; the two get names also form conf keys, such as
// getpeerinfo_file.
const QString getblockchaininfo = QStringLiteral("getblockchaininfo");
const QString getpeerinfo = QStringLiteral("getpeerinfo");
const QString stop = QStringLiteral("stop");

RpcAnswer reply(const QJsonValue& result, const QJsonValue& id) {
    QJsonObject envelope;
    envelope.insert(QStringLiteral("result"), result);
    envelope.insert(QStringLiteral("error"), QJsonValue::Null);
    // A request without an id passes Undefined here, and insert() treats that as removing the key,
    // so the envelope then has no id member.
    envelope.insert(QStringLiteral("id"), id);
    return {200, QJsonDocument(envelope).toJson(QJsonDocument::Compact) + '\n', false};
}

// status is the HTTP status and code the JSON-RPC error inside the body: an unknown method gives
// 404 outside and -32601 inside.
RpcAnswer failure(int status, int code, const QString& message, const QJsonValue& id) {
    QJsonObject error;
    error.insert(QStringLiteral("code"), code);
    error.insert(QStringLiteral("message"), message);
    QJsonObject envelope;
    envelope.insert(QStringLiteral("result"), QJsonValue::Null);
    envelope.insert(QStringLiteral("error"), error);
    envelope.insert(QStringLiteral("id"), id);
    return {status, QJsonDocument(envelope).toJson(QJsonDocument::Compact) + '\n', false};
}

} // namespace

// Config and simulators are kept by reference, so they must outlive this object; datadir is
// copied.
RpcMethods::RpcMethods(const DevnodeConfig& config, const QString& datadir,
                       const ChainSimulator& chain, const PeerSimulator& peers)
    : config_(config), datadir_(datadir), chain_(chain), peers_(peers) {
    since_start_.start();
}

RpcAnswer RpcMethods::handle(const QByteArray& request) const {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request, &error);
    if (error.error != QJsonParseError::NoError)
        return failure(500, -32700, QStringLiteral("Parse error"), QJsonValue::Null);
    const QJsonObject call = doc.object();
    const QJsonValue id = call.value(QStringLiteral("id"));
    const QJsonValue method = call.value(QStringLiteral("method"));
    // Valid JSON may still be no call: for [1], doc.object() is empty, so method is not a string
    // and the 400 answer is sent.
    if (!doc.isObject() || !method.isString())
        return failure(400, -32600, QStringLiteral("Missing method"), id);
    return dispatch(method.toString(), id);
}

RpcAnswer RpcMethods::dispatch(const QString& method, const QJsonValue& id) const {
    // Tested before the warm-up, so an unknown name gets 404 even while the node is loading.
    if (method != getblockchaininfo && method != getpeerinfo && method != stop)
        return failure(404, -32601, QStringLiteral("Method not found"), id);
    // A node still loading its block index answers every call with this, stop included.
    if (since_start_.elapsed() < config_.seconds(QStringLiteral("rpc_warmup"), 0) * 1000)
        return failure(500, -28, loading_step_, id);
    // Handled ahead of the file and shape settings, so neither can alter the answer to stop.
    // Nothing ends here: the flag only tells the sender of the answer.
    if (method == stop) {
        RpcAnswer answer = reply(QStringLiteral("Quarnel server stopping"), id);
        answer.stop = true;
        return answer;
    }

    // A configured file wins over rpc_answer, which is then not looked at for this method.
    const QString file_key = method + QStringLiteral("_file");
    if (config_.has(file_key))
        return answer_file(method, config_.text(file_key), id);

    const QString shape = config_.text(QStringLiteral("rpc_answer"), QStringLiteral("normal"));
    if (shape == QLatin1String("invalid_json")) {
        // The status is still 200, so only parsing the body reveals the trouble: an object cut off
        // after its first comma, or markup. These bytes go out without an envelope.
        return {200, method == getblockchaininfo ? "{\"blocks\": 12,\n" : "<html>oops</html>\n",
                true};
    }
    if (shape == QLatin1String("wrong_shape")) {
        // Well-formed JSON of the wrong type: an array where an object belongs, and below, an
        // object where an array belongs.
        if (method == getblockchaininfo)
            return reply(QJsonArray{chain_.blocks(), chain_.headers(), QStringLiteral("main")}, id);
        return reply(QJsonObject{{QStringLiteral("peers"), peers_.peer_info().size()},
                                 {QStringLiteral("addr"), QStringLiteral("203.0.113.7:7447")}},
                     id);
    }
    if (method == getblockchaininfo)
        return reply(blockchain_info(), id);
    return reply(peer_info(), id);
}

// A relative file name is resolved against the data directory, while an absolute one is used as it
// stands. The contents become the whole body, so the file must supply its own envelope, and id
// serves only the error answer.
RpcAnswer RpcMethods::answer_file(const QString& method, const QString& file,
                                  const QJsonValue& id) const {
    // Read on every call, so that a test can change the answer while the node runs.
    QFile source(QDir(datadir_).absoluteFilePath(file));
    if (!source.open(QIODevice::ReadOnly)) {
        return failure(500, -1,
                       QStringLiteral("cannot read %1_file %2: %3")
                           .arg(method, source.fileName(), source.errorString()),
                       id);
    }
    return {200, source.readAll(), true};
}

// The hash, times, chainwork and size follow the simulated height even when rpc_blocks overrides
// the blocks field.
QJsonObject RpcMethods::blockchain_info() const {
    const qint64 blocks = chain_.blocks();
    const qint64 headers = chain_.headers();
    QJsonObject info;
    info.insert(QStringLiteral("chain"), QStringLiteral("main"));
    insert_count(info, QStringLiteral("blocks"), blocks);
    insert_count(info, QStringLiteral("headers"), headers);
    info.insert(QStringLiteral("bestblockhash"), ChainFormat::block_hash(blocks));
    info.insert(QStringLiteral("difficulty"), 57321508229258.04);
    info.insert(QStringLiteral("time"), ChainFormat::block_time(blocks));
    info.insert(QStringLiteral("mediantime"), ChainFormat::block_time(blocks) - 3000);
    info.insert(QStringLiteral("verificationprogress"), chain_.progress());
    // True at 90 blocks of 100 headers, false once both are 100.
    info.insert(QStringLiteral("initialblockdownload"), blocks < headers);
    info.insert(QStringLiteral("chainwork"), ChainFormat::chain_work(blocks));
    info.insert(QStringLiteral("size_on_disk"), 560000000000LL + blocks * 1700);
    info.insert(QStringLiteral("pruned"), false);
    info.insert(QStringLiteral("warnings"), QStringLiteral(""));
    return info;
}

// For the key blocks the setting is rpc_blocks: unset or "simulated" inserts the simulator's
// number, "absent" leaves the field out, and other text is inserted as the config's literal()
// value.
void RpcMethods::insert_count(QJsonObject& info, const QString& key, qint64 simulated) const {
    const QString setting = config_.text(QStringLiteral("rpc_") + key, QStringLiteral("simulated"));
    if (setting == QLatin1String("simulated"))
        info.insert(key, simulated);
    else if (setting != QLatin1String("absent"))
        info.insert(key, config_.literal(QStringLiteral("rpc_") + key));
}

// A mode not listed here falls through to the simulated peers, just as an unset one does.
QJsonArray RpcMethods::peer_info() const {
    const QString mode = config_.text(QStringLiteral("peers"), QStringLiteral("simulated"));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (mode == QLatin1String("none"))
        return QJsonArray();
    if (mode == QLatin1String("local_only"))
        return ScriptedPeers::local_only(now);
    if (mode == QLatin1String("fixed"))
        return ScriptedPeers::fixed(now);
    if (mode == QLatin1String("hostile"))
        return ScriptedPeers::hostile(now);
    return peers_.peer_info();
}
