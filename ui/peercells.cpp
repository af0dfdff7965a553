#include "ui/peercells.h"

#include "text/outsidetext.h"
#include "text/peertext.h"

namespace PeerCells {

QString title(int column) {
    switch (column) {
    case Direction:
        return QStringLiteral("Direction");
    case Address:
        return QStringLiteral("IP address");
    case Version:
        return QStringLiteral("Version");
    case Uptime:
        return QStringLiteral("Uptime");
    }
    return QString();
}

QString shown(const QString& text) {
    return OutsideText::clean(PeerText::bounded(text));
}

QString spoken(const PeerEntry& peer, int column) {
    switch (column) {
    case Direction:
        return direction_name(peer.outbound());
    case Address:
        return shown(peer.ip);
    case Version:
        return shown(peer.version);
    case Uptime:
        return peer.uptime == 1 ? QStringLiteral("1 minute")
                                : QStringLiteral("%1 minutes").arg(peer.uptime);
    }
    return QString();
}

} // namespace PeerCells
