#include "ui/peersview.h"

#include "ui/accessibility.h"
#include "ui/disposer.h"
#include "ui/peercells.h"
#include "ui/peeritem.h"
#include "ui/peerstableaccessible.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QVBoxLayout>

#include <utility>

PeersView::PeersView(QWidget* parent) : QScrollArea(parent), disposer_(new Disposer(this)) {
    disposer_->setObjectName(QStringLiteral("peers_disposer"));
    Accessibility::install();
    setFocusPolicy(Qt::StrongFocus);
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
    const int before = peers_.size();
    const QString current_address = current_row_ >= 0 ? peers_.at(current_row_).ip : QString();
    disposer_->dispose(std::exchange(peers_, peers));
    if (!has_list_) {
        has_list_ = true;
        // Takes all the spare height, so the rows stay at the top.
        rows_->addStretch(1);
    }
    relayout();
    follow_current(current_address);
    announce_rows(before, peers_.size());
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
    return measured_pitch();
}

int PeersView::measured_pitch() const {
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
    if (hasFocus())
        emit focus_rect_changed();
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

void PeersView::set_placeholder_text(const QString& text) {
    placeholder_text_ = text;
    if (placeholder_)
        placeholder_->setText(text);
}

void PeersView::show_placeholder(bool show) {
    if (show == (placeholder_ != nullptr))
        return;
    if (show) {
        placeholder_ = Theme::make_label(placeholder_text_, "peers_placeholder",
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

QRect PeersView::row_rect(int row) const {
    const int pitch = measured_pitch();
    const QRect port = viewport()->geometry();
    return QRect(port.x(), port.y() + row * pitch - verticalScrollBar()->value(), port.width(),
                 row_height_);
}

QRect PeersView::cell_rect(int row, int column) const {
    const QRect r = row_rect(row);
    if (items_.isEmpty())
        return r;
    // Every row places its columns alike.
    const QRect c = items_.first()->column_rect(column);
    return c.isValid() ? c.translated(r.topLeft()) : r;
}

int PeersView::row_at(const QPoint& pos) const {
    const int pitch = measured_pitch();
    const int y = pos.y() - viewport()->y() + verticalScrollBar()->value();
    if (y < 0 || pitch <= 0)
        return -1;
    const int row = y / pitch;
    return row < peers_.size() && y % pitch < row_height_ ? row : -1;
}

QRect PeersView::focus_rect() const {
    if (current_row_ < 0)
        return viewport()->geometry();
    // A row draws its background above its bottom margin.
    return row_rect(current_row_).adjusted(0, 0, 0, -Theme::peer_row_margin_bottom);
}

void PeersView::keyPressEvent(QKeyEvent* event) {
    const int n = peers_.size();
    if (n == 0) {
        QScrollArea::keyPressEvent(event);
        return;
    }
    const int page = qMax(1, viewport()->height() / row_pitch());
    int row = current_row_;
    int column = current_column_;
    switch (event->key()) {
    case Qt::Key_Up:
        --row;
        break;
    case Qt::Key_Down:
        ++row;
        break;
    case Qt::Key_PageUp:
        row -= page;
        break;
    case Qt::Key_PageDown:
        row += page;
        break;
    case Qt::Key_Home:
        row = 0;
        break;
    case Qt::Key_End:
        row = n - 1;
        break;
    case Qt::Key_Left:
        --column;
        break;
    case Qt::Key_Right:
        ++column;
        break;
    default:
        QScrollArea::keyPressEvent(event);
        return;
    }
    if (current_row_ < 0)
        row = first_visible_row();
    set_current(row, column);
    event->accept();
}

// Clicks on the rows reach the view through its viewport, in the viewport's coordinates.
void PeersView::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->pos() + viewport()->pos();
    const int row = row_at(at);
    if (row >= 0) {
        int column = current_column_;
        for (int c = 0; c < PeerCells::column_count; ++c)
            if (at.x() >= cell_rect(row, c).left())
                column = c;
        set_current(row, column);
    }
    QScrollArea::mousePressEvent(event);
}

void PeersView::focusInEvent(QFocusEvent* event) {
    QScrollArea::focusInEvent(event);
    if (current_row_ < 0 && !peers_.isEmpty())
        set_current(first_visible_row(), current_column_);
    else
        announce_current();
    emit focus_rect_changed();
}

void PeersView::set_current(int row, int column, bool scroll) {
    row = qBound(0, row, peers_.size() - 1);
    column = qBound(0, column, PeerCells::column_count - 1);
    const bool moved = row != current_row_ || column != current_column_;
    current_row_ = row;
    current_column_ = column;
    if (scroll)
        ensure_visible(row);
    if (moved) {
        if (hasFocus())
            emit focus_rect_changed();
        announce_current();
    }
}

void PeersView::follow_current(const QString& address) {
    const int n = peers_.size();
    if (n == 0) {
        current_row_ = -1;
    } else if (current_row_ < 0) {
        if (hasFocus())
            set_current(first_visible_row(), current_column_, false);
        return;
    } else if (current_row_ >= n || peers_.at(current_row_).ip != address) {
        int found = -1;
        for (int i = 0; i < n && found < 0; ++i)
            if (peers_.at(i).ip == address)
                found = i;
        // Not scrolled after it: a new list must not move what the user is reading.
        set_current(found >= 0 ? found : n - 1, current_column_, false);
        return;
    }
    if (hasFocus())
        emit focus_rect_changed();
}

void PeersView::ensure_visible(int row) {
    QScrollBar* bar = verticalScrollBar();
    const int top = row * row_pitch();
    const int bottom = top + row_height_;
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + viewport()->height())
        bar->setValue(bottom - viewport()->height());
}

// The first row wholly in view.
int PeersView::first_visible_row() const {
    const int pitch = measured_pitch();
    const int row = (verticalScrollBar()->value() + pitch - 1) / pitch;
    return qBound(0, row, peers_.size() - 1);
}

void PeersView::announce_current() {
    if (current_row_ < 0 || !hasFocus() || !Accessibility::wanted())
        return;
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(PeersTableAccessible::child_index(current_row_, current_column_));
    Accessibility::notify(&event);
}

// Rows that came or went, then the rest, whose texts may all have changed.
void PeersView::announce_rows(int before, int after) {
    if (!Accessibility::wanted())
        return;
    const auto send = [this](QAccessibleTableModelChangeEvent::ModelChangeType type, int first,
                             int last) {
        QAccessibleTableModelChangeEvent event(this, type);
        event.setFirstRow(first);
        event.setLastRow(last);
        event.setFirstColumn(0);
        event.setLastColumn(PeerCells::column_count - 1);
        Accessibility::notify(&event);
    };
    if (after < before)
        send(QAccessibleTableModelChangeEvent::RowsRemoved, after, before - 1);
    else if (after > before)
        send(QAccessibleTableModelChangeEvent::RowsInserted, before, after - 1);
    if (qMin(before, after) > 0)
        send(QAccessibleTableModelChangeEvent::DataChanged, 0, qMin(before, after) - 1);
}
