#pragma once

#include "node/peerentry.h"

#include <QFrame>

// One row of the peers list: direction, address, version and uptime.
class PeerItem : public QFrame {
    Q_OBJECT
public:
    explicit PeerItem(const PeerEntry& peer, QWidget* parent = nullptr);
};
