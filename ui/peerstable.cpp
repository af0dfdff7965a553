#include "ui/peerstable.h"

#include "ui/accessibility.h"
#include "ui/peeritem.h"
#include "ui/peersmodel.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>

PeersTable::PeersTable(QWidget* parent) : QTableView(parent), model_(new PeersModel(this)) {
    Accessibility::install();
    setModel(model_);
    auto* item = new PeerItem(this);
    setItemDelegate(item);
    item->warm_up(this);
    // The titles, over their columns of the rows, with the list's gap below them; a section
    // starts where its column's text does, the first at the row's edge (Theme's sheet).
    QHeaderView* header = horizontalHeader();
    header->setObjectName(QStringLiteral("peers_header"));
    header->setFont(Theme::column_title().font);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    header->setMinimumSectionSize(0);
    header->setFixedHeight(Theme::peers_header_height + Theme::peers_gap);
    const QRect wide(0, 0, 1000, 1);
    const auto left = [&](int column) { return PeerItem::column_rect(wide, column).left(); };
    const int widths[] = {left(PeersModel::Address), 0,
                          left(PeersModel::Uptime) - left(PeersModel::Version),
                          wide.width() - left(PeersModel::Uptime)};
    for (int c = 0; c < PeersModel::column_count; ++c) {
        header->setSectionResizeMode(c, widths[c] ? QHeaderView::Fixed : QHeaderView::Stretch);
        header->resizeSection(c, widths[c]);
    }
    header->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true); // the model sorts itself: a sort proxy's maps cost 1 MB at 10^5
    // The scroll bar stands beside the rows only, as the titles have none.
    auto* beside_titles = new QWidget;
    beside_titles->setFixedHeight(header->height());
    addScrollBarWidget(beside_titles, Qt::AlignTop);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setDefaultSectionSize(PeerItem::pitch());
    setShowGrid(false);
    setSelectionMode(NoSelection);
    setTabKeyNavigation(false);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(ScrollPerPixel);
    viewport()->setAutoFillBackground(false); // the rows sit on the panel's background
    set_address_room(0);
}

// The same peer stays current if it is still there, else the same place.
void PeersTable::set_peers(const PeerList& peers) {
    const QModelIndex current = currentIndex();
    const QString address = current.siblingAtColumn(PeersModel::Address).data().toString();
    model_->set_peers(peers);
    if (!QAccessible::isActive()) { // else Qt tells the table's interface itself
        QAccessibleTableModelChangeEvent reset(this, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::queryAccessibleInterface(this)->tableInterface()->modelChange(&reset);
    }
    if (current.isValid() && !peers.isEmpty()) {
        const int row = model_->row_of(address);
        set_current_quietly(row >= 0 ? row : qMin(current.row(), peers.size() - 1),
                            current.column());
    }
    updateGeometries();
}

void PeersTable::set_placeholder(QLabel* label) {
    placeholder_ = label;
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    updateGeometries();
}

// Beside the address, a row holds the fixed columns, their gaps and its padding.
void PeersTable::set_address_room(int width) {
    const int least = QFontMetrics(Theme::column_title().font).horizontalAdvance(QChar(0x2026));
    const QRect wide(0, 0, 1000, 1);
    setMinimumWidth(qMax(width, least) + wide.width() -
                    PeerItem::column_rect(wide, PeersModel::Address).width());
}

QRect PeersTable::row_rect(int row) const {
    const QRect port = viewport()->geometry();
    return QRect(port.x(), port.y() + rowViewportPosition(row), port.width(),
                 PeerItem::row_height());
}

QRect PeersTable::focus_rect() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? PeerItem::background(row_rect(current.row()))
                             : viewport()->geometry();
}

// Home and End go to the list's ends, in the same column; a page is Qt's own.
QModelIndex PeersTable::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if (action != MoveHome && action != MoveEnd)
        return QTableView::moveCursor(action, modifiers);
    const int column =
        currentIndex().isValid() ? currentIndex().column() : int(PeersModel::Address);
    return model()->index(action == MoveHome ? 0 : model()->rowCount() - 1, column);
}

// The address says most of a peer: the keyboard starts there, on the first row in view.
void PeersTable::focusInEvent(QFocusEvent* event) {
    if (!currentIndex().isValid() && model()->rowCount() > 0)
        set_current_quietly(first_visible_row(), PeersModel::Address);
    QTableView::focusInEvent(event);
    moved();
}

// Qt tells a listening reader itself; where none listens, Accessibility's observer hears it.
void PeersTable::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (current.isValid() && hasFocus() && !QAccessible::isActive() && Accessibility::wanted()) {
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(this);
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(
            table->indexOfChild(table->tableInterface()->cellAt(current.row(), current.column())));
        Accessibility::notify(&event);
    }
    moved();
}

void PeersTable::updateGeometries() {
    QTableView::updateGeometries();
    verticalScrollBar()->setSingleStep(qMax(1, PeerItem::pitch() / 3)); // a wheel step of 3: a row
    if (placeholder_) {
        const bool shown = model_->has_list() && model_->rowCount() == 0;
        const QRect port = viewport()->geometry();
        placeholder_->setGeometry(QRect(mapTo(placeholder_->parentWidget(), port.topLeft()),
                                        QSize(port.width(), placeholder_->sizeHint().height())));
        placeholder_->setVisible(shown);
        placeholder_->raise();
    }
    moved();
}

void PeersTable::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    moved();
}

// Made current without scrolling after it: a new list must not move what the user reads.
void PeersTable::set_current_quietly(int row, int column) {
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    selectionModel()->setCurrentIndex(model()->index(row, column), QItemSelectionModel::NoUpdate);
    setAutoScroll(scrolls);
}

int PeersTable::first_visible_row() const {
    const int row = (verticalScrollBar()->value() + PeerItem::pitch() - 1) / PeerItem::pitch();
    return qBound(0, row, model()->rowCount() - 1);
}

void PeersTable::moved() {
    if (hasFocus())
        emit focus_rect_changed();
}
