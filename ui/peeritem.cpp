#include "ui/peeritem.h"

#include "ui/elidedlabel.h"
#include "ui/emojilabel.h"
#include "ui/peercells.h"
#include "ui/theme.h"

#include <QGridLayout>
#include <QLabel>

PeerItem::PeerItem(const PeerEntry& peer, QWidget* parent) : QFrame(parent) {
    setMinimumHeight(Theme::peer_row_min_height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(Theme::peer_side_margin, Theme::peer_row_margin_y,
                               Theme::peer_side_margin, Theme::peer_row_margin_y);
    layout->setHorizontalSpacing(Theme::peer_column_spacing);
    layout->setVerticalSpacing(Theme::peer_row_line_spacing);
    layout->setColumnStretch(1, 1);

    dir_label_ = Theme::make_label(new EmojiLabel(this), "dir_label", Theme::peer_dir());
    dir_label_->setAlignment(Qt::AlignCenter);
    dir_label_->setFixedWidth(Theme::peer_dir_width);
    layout->addWidget(dir_label_, 0, 0, Qt::AlignLeft);

    ip_label_ =
        Theme::make_label(new ElidedLabel(Qt::ElideMiddle, this), "ip_label", Theme::peer_ip());
    ip_label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(ip_label_, 0, 1);

    version_label_ = Theme::make_label(new ElidedLabel(Qt::ElideRight, this), "version_label",
                                       Theme::peer_version());
    version_label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    version_label_->setFixedWidth(Theme::peer_version_width);
    layout->addWidget(version_label_, 0, 2);

    uptime_label_ = Theme::make_label(new QLabel(this), "uptime_label", Theme::peer_uptime());
    uptime_label_->setAlignment(Qt::AlignCenter);
    uptime_label_->setFixedWidth(Theme::peer_uptime_width);
    layout->addWidget(uptime_label_, 0, 3);

    set_peer(peer);
}

void PeerItem::set_peer(const PeerEntry& peer) {
    dir_label_->setText(peer.outbound() ? QStringLiteral("🟢") : QStringLiteral("🔵"));
    // The poller has cleaned and bounded the peer's strings: they are shown as they are.
    const QString& ip = peer.ip;
    // An address runs left to right, also one that begins in a right-to-left script, which a
    // label would set against its right edge: a left-to-right mark first, which draws nothing.
    const QString cell = ip.isRightToLeft() ? QChar(0x200E) + ip : ip;
    if (cell != ip_label_->full_text()) {
        ip_label_->set_full_text(cell);
        // Escaping alone would let Qt take the tooltip for plain text and show the entities.
        ip_label_->setToolTip(QStringLiteral("<p dir='ltr' style='white-space:pre'>") +
                              ip.toHtmlEscaped() + QStringLiteral("</p>"));
    }
    version_label_->set_full_text(peer.version);
    uptime_label_->setText(QString::number(peer.uptime) + QLatin1Char('m'));
}

QRect PeerItem::column_rect(int column) const {
    const QWidget* labels[] = {dir_label_, ip_label_, version_label_, uptime_label_};
    return column >= 0 && column < PeerCells::column_count ? labels[column]->geometry() : QRect();
}
