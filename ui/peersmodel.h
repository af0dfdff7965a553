#pragma once

#include "base/nodetypes.h"

#include <QAbstractTableModel>

class Disposer;

// The peers of the last poll in the node's order, four columns. A cell holds what a row
// shows, the same in words for a screen reader, and what it sorts by.
class PeersModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Direction, Address, Version, Uptime };
    static constexpr int column_count = 4;
    static constexpr int SortRole = Qt::UserRole;

    explicit PeersModel(QObject* parent = nullptr);

    // The list it replaces is freed on the disposer's thread: 10^5 peers take some 20 ms.
    void set_peers(const PeerList& peers);
    const PeerList& peers() const { return peers_; }
    bool has_list() const { return has_list_; } // before the first, not even the placeholder

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // An uptime in whole minutes as the "Up" column shows it: "5m", "10d 3h", "450d".
    static QString uptime_text(int minutes);

private:
    PeerList peers_;
    Disposer* disposer_;
    bool has_list_ = false;
};
