#include "ui/peersmodel.h"

#include "ui/disposer.h"

#include <utility>

PeersModel::PeersModel(QObject* parent)
    : QAbstractTableModel(parent), disposer_(new Disposer(this)) {
    disposer_->setObjectName(QStringLiteral("peers_disposer"));
}

void PeersModel::set_peers(const PeerList& peers) {
    beginResetModel();
    disposer_->dispose(std::exchange(peers_, peers));
    has_list_ = true;
    endResetModel();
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
    const PeerEntry& peer = peers_.at(index.row());
    const bool spoken = role == Qt::AccessibleTextRole;
    if (role != Qt::DisplayRole && !spoken && role != SortRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case Direction:
        if (role == SortRole)
            return int(peer.outbound());
        if (role != Qt::ToolTipRole)
            return spoken            ? direction_name(peer.outbound())
                   : peer.outbound() ? QStringLiteral("🟢")
                                     : QStringLiteral("🔵");
        break;
    case Address:
        // The poller has cleaned and bounded the peer's strings: they are shown as they are.
        // Escaping alone would let Qt take the tooltip for plain text and show the entities.
        if (role == Qt::ToolTipRole)
            return QStringLiteral("<p dir='ltr' style='white-space:pre'>") +
                   peer.ip.toHtmlEscaped() + QStringLiteral("</p>");
        return peer.ip;
    case Version:
        if (role != Qt::ToolTipRole)
            return peer.version;
        break;
    case Uptime:
        if (role == SortRole)
            return peer.uptime;
        if (role != Qt::ToolTipRole)
            return !spoken            ? uptime_text(peer.uptime)
                   : peer.uptime == 1 ? QStringLiteral("1 minute")
                                      : QStringLiteral("%1 minutes").arg(peer.uptime);
        break;
    }
    return {};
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
