#pragma once

#include <QMetaType>
#include <QString>
#include <QVector>

// One connected peer, as the peers table shows it.
struct PeerEntry {
    QString ip;
    QString direction; // "outbound" or "inbound"
    QString version;
    int uptime = 1; // whole minutes, at least 1

    bool operator==(const PeerEntry& o) const {
        return ip == o.ip && direction == o.direction && version == o.version && uptime == o.uptime;
    }
};

using PeerList = QVector<PeerEntry>;

Q_DECLARE_METATYPE(PeerEntry)
Q_DECLARE_METATYPE(PeerList)
