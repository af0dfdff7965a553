/*
 * Maps a column number to its name, and a peer's field to words, through two stateless switches
 * over the same four columns; any other number gives a null string.
 */
#include "ui/peercells.h"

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

QString spoken(const PeerEntry& peer, int column) {
    switch (column) {
    case Direction:
        return direction_name(peer.outbound());
    case Address:
        return peer.ip;
    case Version:
        return peer.version;
    case Uptime:
        // Only exactly 1 takes the singular: 0 reads "0 minutes".
        return peer.uptime == 1 ? QStringLiteral("1 minute")
                                : QStringLiteral("%1 minutes").arg(peer.uptime);
    }
    return QString();
}

} // namespace PeerCells
