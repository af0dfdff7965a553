#include "ui/peersmodel.h"

#include "ui/disposer.h"

#include <algorithm>
#include <numeric>
#include <utility>

PeersModel::PeersModel(QObject* parent)
    : QAbstractTableModel(parent), disposer_(new Disposer(this)) {
    disposer_->setObjectName(QStringLiteral("peers_disposer"));
}

void PeersModel::set_peers(const PeerList& peers) {
    beginResetModel();
    disposer_->dispose(std::exchange(peers_, peers));
    order_.clear();
    has_list_ = true;
    endResetModel();
    if (sort_column_ >= 0) // a new list comes sorted as the last
        sort(sort_column_, sort_order_);
}

int PeersModel::row_of(const QString& address) const {
    for (int row = 0; row < peers_.size(); ++row)
        if (peers_.at(source(row)).ip == address)
            return row;
    return -1;
}

int PeersModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : peers_.size();
}

int PeersModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : column_count;
}

QVariant PeersModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= peers_.size())
        return {};
    const PeerEntry& peer = peers_.at(source(index.row()));
    const bool spoken = role == Qt::AccessibleTextRole;
    // The poller has cleaned and bounded the peer's strings: they are shown as they are.
    // Escaping alone would let Qt take the tooltip for plain text and show the entities.
    if (role == Qt::ToolTipRole && index.column() == Address)
        return QStringLiteral("<p dir='ltr' style='white-space:pre'>") + peer.ip.toHtmlEscaped() +
               QStringLiteral("</p>");
    if (role != Qt::DisplayRole && !spoken)
        return {};
    switch (index.column()) {
    case Direction:
        return spoken            ? direction_name(peer.outbound())
               : peer.outbound() ? QStringLiteral("🟢")
                                 : QStringLiteral("🔵");
    case Address:
        return peer.ip;
    case Version:
        return peer.version;
    default:
        return !spoken            ? uptime_text(peer.uptime)
               : peer.uptime == 1 ? QStringLiteral("1 minute")
                                  : QStringLiteral("%1 minutes").arg(peer.uptime);
    }
}

// Stable, as Qt's sort proxy: equal peers keep the node's order, either way round. A cell a
// view holds, the current one among them, follows its peer.
void PeersModel::sort(int column, Qt::SortOrder order) {
    sort_column_ = column;
    sort_order_ = order;
    emit layoutAboutToBeChanged({}, VerticalSortHint);
    const QModelIndexList held = persistentIndexList();
    QVector<int> held_peers;
    for (const QModelIndex& cell : held)
        held_peers << source(cell.row());
    const auto less = [this](int a, int b) {
        const PeerEntry &x = peers_.at(a), &y = peers_.at(b);
        return sort_column_ == Address   ? x.ip < y.ip
               : sort_column_ == Version ? x.version < y.version
               : sort_column_ == Uptime  ? x.uptime < y.uptime
                                         : x.outbound() < y.outbound();
    };
    order_.resize(column < 0 ? 0 : peers_.size());
    std::iota(order_.begin(), order_.end(), 0);
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
        return order == Qt::AscendingOrder ? less(a, b) : less(b, a);
    });
    QModelIndexList moved;
    for (int i = 0; i < held.size(); ++i)
        moved << index(order_.isEmpty() ? held_peers[i] : order_.indexOf(held_peers[i]),
                       held[i].column());
    changePersistentIndexList(held, moved);
    emit layoutChanged({}, VerticalSortHint);
}

// Minutes while they fit the column with room to spare, then days and hours, days, years:
// never more than six or seven narrow characters, so the fixed column holds every uptime.
QString PeersModel::uptime_text(int minutes) {
    constexpr int hour = 60, day = 24 * hour;
    if (minutes < 10000)
        return QString::number(minutes) + QLatin1Char('m');
    if (minutes < 100 * day)
        return QStringLiteral("%1d %2h").arg(minutes / day).arg(minutes % day / hour);
    if (minutes < 100000 * day)
        return QString::number(minutes / day) + QLatin1Char('d');
    return QString::number(minutes / (365 * day)) + QLatin1Char('y');
}

// Some titles are abbreviated on screen; a screen reader says them whole.
QVariant PeersModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const titles[][column_count] = {
        {"Dir", "IP Address", "Ver", "Up"}, {"Direction", "IP address", "Version", "Uptime"}};
    if (orientation != Qt::Horizontal || section < 0 || section >= column_count ||
        (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    return QLatin1String(titles[role == Qt::AccessibleTextRole][section]);
}
