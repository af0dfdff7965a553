#include "ui/peersview.h"

#include "ui/peeritem.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPixmap>
#include <QScrollBar>
#include <QVBoxLayout>

PeersView::PeersView(QWidget* parent) : QScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows sit on the panel's own background.
    viewport()->setAutoFillBackground(false);
    container_ = new QWidget(viewport());
    container_->setObjectName(QStringLiteral("peers_container"));
    container_->setStyleSheet(Theme::peer_rows_style());
    rows_ = new QVBoxLayout(container_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(Theme::peers_list_spacing);
    // Measured now, so that the first list pays for nothing but its rows. The rows' look
    // comes from the container's sheet alone, so the measure holds.
    row_pitch();
}

void PeersView::set_peers(const PeerList& peers) {
    peers_ = peers;
    if (!has_list_) {
        has_list_ = true;
        // Takes all the spare height, so the rows stay at the top.
        rows_->addStretch(1);
    }
    relayout();
}

int PeersView::row_pitch() {
    if (row_height_ == 0) {
        // Every row has the same fonts, so one typical row measures them all; a peer whose
        // strings need taller glyphs is clipped rather than moving the rows below it.
        PeerItem probe(PeerEntry{QStringLiteral("203.0.113.7"), QStringLiteral("outbound"),
                                 QStringLiteral("Quarnel:1.4.2"), 1},
                       container_);
        probe.ensurePolished();
        row_height_ = qMax(Theme::peer_row_min_height, probe.sizeHint().height());
        // Drawn once in both directions, with the characters addresses and versions are made
        // of, so that the fonts' first drawing does not fall on the first list.
        probe.setFixedHeight(row_height_);
        probe.resize(640, row_height_);
        QPixmap scratch(probe.size());
        for (const char* direction : {"outbound", "inbound"}) {
            probe.set_peer(PeerEntry{QStringLiteral("[2001:db8::abcdef]:7447 198.51.100.24"),
                                     QLatin1String(direction),
                                     QStringLiteral("Quarnel:1.4.2/Ferrule:0.1"), 1234567890});
            probe.render(&scratch);
        }
    }
    return row_height_ + rows_->spacing();
}

void PeersView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    relayout();
}

void PeersView::scrollContentsBy(int, int) {
    relayout();
}

// Puts the peers from the scroll position on into the rows that the viewport shows. Setting
// the scroll range may show or hide the scroll bar, which resizes the viewport and asks for
// this again: that request is run once the current one is done.
void PeersView::relayout() {
    if (laying_out_) {
        again_ = true;
        return;
    }
    laying_out_ = true;
    for (int round = 0; round < 3; ++round) {
        again_ = false;
        const int n = peers_.size();
        const int pitch = n > 0 ? row_pitch() : 0;
        const int height = viewport()->height();
        QScrollBar* bar = verticalScrollBar();
        bar->setRange(0, n > 0 ? qMax(0, n * pitch - rows_->spacing() - height) : 0);
        bar->setPageStep(qMax(1, height));
        bar->setSingleStep(qMax(1, pitch / 3)); // a wheel step of three moves one row
        const int value = bar->value();
        const int first = pitch > 0 ? value / pitch : 0;
        const int offset = value - first * pitch;
        const int count = n > 0 ? qMin(n - first, (offset + qMax(1, height) - 1) / pitch + 1) : 0;

        show_placeholder(has_list_ && n == 0);
        fit_row_count(count);
        for (int i = 0; i < count; ++i)
            items_[i]->set_peer(peers_.at(first + i));
        const int width = viewport()->width();
        container_->setGeometry(0, -offset, width, qMax(height + offset, count * pitch));

        const int inset = contentsRect().width() - width;
        if (inset != right_inset_) {
            right_inset_ = inset;
            emit right_inset_changed(inset);
        }
        if (!again_)
            break;
    }
    laying_out_ = false;
}

void PeersView::fit_row_count(int count) {
    while (items_.size() > count) {
        PeerItem* item = items_.takeLast();
        rows_->removeWidget(item);
        item->hide();
        item->deleteLater();
    }
    while (items_.size() < count) {
        auto* item = new PeerItem(PeerEntry{}, container_);
        item->setFixedHeight(row_height_);
        rows_->insertWidget(items_.size(), item);
        items_.append(item);
    }
}

void PeersView::show_placeholder(bool show) {
    if (show == (placeholder_ != nullptr))
        return;
    if (show) {
        placeholder_ = Theme::make_label(QStringLiteral("No active peers"), "peers_placeholder",
                                         Theme::peers_placeholder(), container_);
        placeholder_->setAlignment(Qt::AlignCenter);
        rows_->insertWidget(0, placeholder_);
    } else {
        rows_->removeWidget(placeholder_);
        placeholder_->hide();
        placeholder_->deleteLater();
        placeholder_ = nullptr;
    }
}
