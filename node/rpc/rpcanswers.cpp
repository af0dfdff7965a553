#include "rpc/rpcanswers.h"

#include "text/outsidetext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace {

bool parse_document(const QByteArray& json, QJsonDocument* doc, QString* error) {
    QJsonParseError parse_error{};
    *doc = QJsonDocument::fromJson(json, &parse_error);
    if (parse_error.error != QJsonParseError::NoError) {
        *error = QStringLiteral("invalid JSON (%1 at offset %2)")
                     .arg(parse_error.errorString())
                     .arg(parse_error.offset);
        return false;
    }
    return true;
}

// The answer of method, which must be one JSON object.
bool parse_object(const QByteArray& json, const QString& method, QJsonObject* object,
                  QString* error) {
    QJsonDocument doc;
    if (!parse_document(json, &doc, error))
        return false;
    if (!doc.isObject()) {
        *error = QStringLiteral("%1 did not answer a JSON object").arg(method);
        return false;
    }
    *object = doc.object();
    return true;
}

// An absent field counts as 0; anything but a whole number within 32 bits is an error.
bool read_int32(const QJsonObject& object, const QString& key, int* out, QString* error) {
    const QJsonValue v = object.value(key);
    if (v.isUndefined()) {
        *out = 0;
        return true;
    }
    const double d = v.toDouble();
    if (!v.isDouble() || std::floor(d) != d || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max()) {
        *error = QStringLiteral("'%1' is not a 32-bit integer").arg(key);
        return false;
    }
    *out = static_cast<int>(d);
    return true;
}

bool is_falsy(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Null:
        return true;
    case QJsonValue::Bool:
        return !v.toBool();
    case QJsonValue::Double:
        return v.toDouble() == 0.0;
    case QJsonValue::String:
        return v.toString().isEmpty();
    case QJsonValue::Array:
        return v.toArray().isEmpty();
    case QJsonValue::Object:
        return v.toObject().isEmpty();
    default:
        return false;
    }
}

int uptime_minutes(const QJsonValue& conntime, qint64 now, QString* error) {
    if (conntime.isUndefined())
        return 1;
    if (!conntime.isDouble()) {
        *error = QStringLiteral("'conntime' is not a number");
        return -1;
    }
    const double minutes = std::floor((static_cast<double>(now) - conntime.toDouble()) / 60.0);
    if (!(minutes >= 1.0))
        return 1;
    return minutes >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                      : static_cast<int>(minutes);
}

bool read_peer(const QJsonValue& element, qint64 now, PeerList* peers, QString* error) {
    if (!element.isObject()) {
        *error = QStringLiteral("a peer is not a JSON object");
        return false;
    }
    const QJsonObject peer = element.toObject();
    const QJsonValue addr_value = peer.value(QStringLiteral("addr"));
    if (!addr_value.isUndefined() && !addr_value.isString()) {
        *error = QStringLiteral("'addr' is not text");
        return false;
    }
    // Read as shown, so no format character hides a local address. A local one is also
    // known by its host: behind brackets, or a bare IPv6 address. One whose host draws
    // nothing (blanks, or a mark with nothing to sit on, which cleaning shows as its escape)
    // names no peer.
    const QString addr = OutsideText::clean_peer(addr_value.toString());
    const QString host = RpcAnswers::host_of(addr).trimmed();
    if (addr.isEmpty() || OutsideText::shows_nothing(RpcAnswers::host_of(addr_value.toString())) ||
        addr.startsWith(QLatin1String("127.0.0.1")) || addr.startsWith(QLatin1String("[::1]")) ||
        host.isEmpty() || host.startsWith(QLatin1String("127.0.0.1")) ||
        host == QLatin1String("::1"))
        return true;

    const QJsonValue inbound = peer.value(QStringLiteral("inbound"));
    const bool outbound = !inbound.isUndefined() && is_falsy(inbound);

    const QJsonValue subver = peer.value(QStringLiteral("subver"));
    QString version;
    if (subver.isString()) {
        // Read as shown, so a format character beside a slash hides no version.
        version = RpcAnswers::version_of(OutsideText::clean_peer(subver.toString()));
    } else if (!subver.isUndefined() && !is_falsy(subver)) {
        *error = QStringLiteral("'subver' is not text");
        return false;
    }
    // Slashes alone, or what draws nothing, name no version either.
    if (version.isEmpty())
        version = QStringLiteral("v?");

    const int uptime = uptime_minutes(peer.value(QStringLiteral("conntime")), now, error);
    if (uptime < 0)
        return false;

    peers->append(PeerEntry{host, direction_name(outbound), version, uptime});
    return true;
}

} // namespace

bool RpcAnswers::parse_blockchain_info(const QByteArray& json, ChainInfo* info, QString* error) {
    QJsonObject object;
    if (!parse_object(json, QStringLiteral("getblockchaininfo"), &object, error) ||
        !read_int32(object, QStringLiteral("blocks"), &info->blocks, error) ||
        !read_int32(object, QStringLiteral("headers"), &info->headers, error))
        return false;
    const QJsonValue progress = object.value(QStringLiteral("verificationprogress"));
    const double p = progress.toDouble(-1);
    info->progress = progress.isDouble() && p >= 0 && p <= 1 ? p : -1;
    return true;
}

bool RpcAnswers::parse_number(const QByteArray& json, const QString& method, const QString& key,
                              int* value, QString* error) {
    QJsonObject object;
    return parse_object(json, method, &object, error) && read_int32(object, key, value, error);
}

bool RpcAnswers::parse_peer_info(const QByteArray& json, qint64 now, PeerList* peers,
                                 QString* error) {
    QJsonDocument doc;
    if (!parse_document(json, &doc, error))
        return false;
    if (!doc.isArray()) {
        *error = QStringLiteral("getpeerinfo did not answer a JSON array");
        return false;
    }
    PeerList list;
    for (const QJsonValue& element : doc.array())
        if (!read_peer(element, now, &list, error))
            return false;
    *peers = list;
    return true;
}

bool RpcAnswers::parse_starting(const QByteArray& error_output, QString* message) {
    const QList<QByteArray> lines = error_output.split('\n');
    if (lines.isEmpty() || lines[0].trimmed() != "error code: -28")
        return false;
    // "error message:" and the message on the next line, or after the colon.
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (!line.startsWith("error message:"))
            continue;
        QByteArray text = line.mid(int(qstrlen("error message:"))).trimmed();
        if (text.isEmpty() && i + 1 < lines.size())
            text = lines[i + 1].trimmed();
        *message = OutsideText::clean(QString::fromUtf8(text));
        return true;
    }
    *message = QString();
    return true;
}

QString RpcAnswers::host_of(const QString& addr) {
    if (addr.startsWith(QLatin1Char('['))) {
        const int close = addr.indexOf(QLatin1Char(']'));
        return close > 0 ? addr.mid(1, close - 1) : addr;
    }
    // More than one colon without brackets is a bare IPv6 address: there is no port to cut.
    return addr.count(QLatin1Char(':')) == 1 ? addr.left(addr.indexOf(QLatin1Char(':'))) : addr;
}

QString RpcAnswers::version_of(const QString& subver) {
    int begin = 0;
    int end = subver.size();
    while (begin < end && subver[begin] == QLatin1Char('/'))
        ++begin;
    while (end > begin && subver[end - 1] == QLatin1Char('/'))
        --end;
    const QString inner = subver.mid(begin, end - begin);
    const int slash = inner.indexOf(QLatin1Char('/'));
    return slash < 0 ? inner : inner.left(slash);
}
