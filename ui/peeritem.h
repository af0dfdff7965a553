#pragma once

#include "base/nodetypes.h"

#include <QFrame>

class ElidedLabel;
class QLabel;

// One row of the peers list: direction, address, version and uptime. Its look comes from
// the sheet of the container it stands in (Theme::peer_rows_style).
class PeerItem : public QFrame {
    Q_OBJECT
public:
    explicit PeerItem(const PeerEntry& peer, QWidget* parent = nullptr);

    // Shows another peer in the same labels; texts that stay the same cost nothing.
    void set_peer(const PeerEntry& peer);
    // Where a column's label stands in the row (PeerCells::Column).
    QRect column_rect(int column) const;

private:
    QLabel* dir_label_;
    ElidedLabel* ip_label_;
    ElidedLabel* version_label_;
    QLabel* uptime_label_;
};
