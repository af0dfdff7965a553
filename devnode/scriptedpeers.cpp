/*
 * Builds canned peer arrays as JSON, with no state kept between calls. Each list is made of peer()
 * objects whose conntime is an offset from the caller's now, so ages stay the same whenever a list
 * is asked for. The hostile list also passes some objects through without() to drop a key.
 * Addresses that are not loopback come from ranges reserved for documentation, so they point at no
 * real host.
 */
#include "scriptedpeers.h"

#include <QJsonObject>

namespace {

// inbound is a QJsonValue rather than a bool so that hostile() can put a number, a string or null
// there.
QJsonObject peer(int id, const QString& addr, const QJsonValue& inbound, const QString& subver,
                 qint64 conntime) {
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("addr"), addr);
    o.insert(QStringLiteral("inbound"), inbound);
    o.insert(QStringLiteral("subver"), subver);
    o.insert(QStringLiteral("conntime"), conntime);
    o.insert(QStringLiteral("version"), 71205);
    return o;
}

// Takes the object by value, so the removal works on a copy; a key that is absent changes nothing.
QJsonObject without(QJsonObject o, const QString& key) {
    o.remove(key);
    return o;
}

} // namespace

// Mixes both directions, IPv4 and IPv6, with one loopback peer among them. With now = 10000 the
// conntimes are 9850, 9970, 9400 and 6400.
QJsonArray ScriptedPeers::fixed(qint64 now) {
    return {
        peer(1, QStringLiteral("203.0.113.7:7447"), false, QStringLiteral("/Quarnel:1.4.2/"),
             now - 150),
        peer(2, QStringLiteral("[2001:db8::7]:7447"), true, QStringLiteral("/Quarnel:1.4.1/"),
             now - 30),
        peer(3, QStringLiteral("127.0.0.1:50000"), true, QStringLiteral("/Quarnel:1.4.2/"),
             now - 600),
        peer(4, QStringLiteral("198.51.100.23:7447"), false,
             QStringLiteral("/Quarnel:1.3.0/Ferrule:0.1/"), now - 3600),
    };
}

// Every address is loopback, in both directions, so a reader that filters out local peers is left
// with none.
QJsonArray ScriptedPeers::local_only(qint64 now) {
    return {
        peer(1, QStringLiteral("127.0.0.1:50000"), true, QStringLiteral("/Quarnel:1.4.2/"),
             now - 600),
        peer(2, QStringLiteral("[::1]:50001"), true, QStringLiteral("/Quarnel:1.4.2/"), now - 90),
        peer(3, QStringLiteral("127.0.0.1:7447"), false, QStringLiteral("/Quarnel:1.4.1/"),
             now - 45),
    };
}

QJsonArray ScriptedPeers::hostile(qint64 now) {
    const QString normal = QStringLiteral("/Quarnel:1.4.2/");
    // 1 + 298 + 1 = 300 characters, slashes included.
    const QString overlong = QLatin1Char('/') + QString(298, QLatin1Char('A')) + QLatin1Char('/');
    const QString control = QStringLiteral("/Evil\u0001\u001b[31m\t:1.0/");
    // Peers 1 to 5 vary only subver, 6 to 8 each lack one key, 9 connects an hour after now, and
    // 10 to 13 vary only inbound.
    return {
        peer(1, QStringLiteral("203.0.113.10:7447"), false, QStringLiteral("<b>bold</b>"),
             now - 300),
        peer(2, QStringLiteral("203.0.113.11:7447"), true, QStringLiteral("<img src=x>"),
             now - 300),
        peer(3, QStringLiteral("198.51.100.12:7447"), false, overlong, now - 300),
        peer(4, QStringLiteral("198.51.100.13:7447"), false, control, now - 300),
        peer(5, QStringLiteral("203.0.113.14:7447"), false, QStringLiteral(""), now - 300),
        without(peer(6, QStringLiteral("203.0.113.15:7447"), false, normal, now - 300),
                QStringLiteral("subver")),
        without(peer(7, QStringLiteral("198.51.100.16:7447"), false, normal, now - 300),
                QStringLiteral("inbound")),
        without(peer(8, QStringLiteral("198.51.100.17:7447"), false, normal, now - 300),
                QStringLiteral("conntime")),
        peer(9, QStringLiteral("[2001:db8::18]:7447"), false, normal, now + 3600),
        peer(10, QStringLiteral("203.0.113.19:7447"), 0, normal, now - 300),
        peer(11, QStringLiteral("203.0.113.20:7447"), 1, normal, now - 300),
        peer(12, QStringLiteral("198.51.100.21:7447"), QStringLiteral(""), normal, now - 300),
        peer(13, QStringLiteral("198.51.100.22:7447"), QJsonValue::Null, normal, now - 300),
    };
}
