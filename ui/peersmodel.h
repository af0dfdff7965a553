#pragma once

#include "base/nodetypes.h"

#include <QAbstractTableModel>
#include <QVector>

class Disposer;

// The peers of the last poll, four columns, in the node's order until sort() names a column
// (the view's title clicks). A cell holds what a row shows, and the same in words for a
// screen reader.
class PeersModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Direction, Address, Version, Uptime };
    static constexpr int column_count = 4;

    explicit PeersModel(QObject* parent = nullptr);

    // The list it replaces is freed on the disposer's thread: 10^5 peers take some 20 ms.
    void set_peers(const PeerList& peers);
    bool has_list() const { return has_list_; } // before the first, not even the placeholder
    int row_of(const QString& address) const;   // the first row with it, or -1

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

    // An uptime in whole minutes as the "Up" column shows it: "5m", "10d 3h", "450d".
    static QString uptime_text(int minutes);

private:
    int source(int row) const { return order_.isEmpty() ? row : order_[row]; } // in peers_

    PeerList peers_;
    // The rows' peers while sorted: the list stays as the sender shares it, to be freed whole.
    QVector<int> order_;
    int sort_column_ = -1;
    Qt::SortOrder sort_order_ = Qt::AscendingOrder;
    Disposer* disposer_;
    bool has_list_ = false;
};
