/*
 * Answers assistive technology's questions about one place in the peers table, holding only a row
 * and a column and looking the rest up in the view at each call. A place can outlast the peer that
 * stood there, so the name, the rectangle and the state go through isValid() before they read the
 * list. The table that makes and keeps these cells is reached through parent(), and from there a
 * cell finds its column's header.
 */
#include "ui/peercellaccessible.h"

#include "ui/peercells.h"
#include "ui/peerstableaccessible.h"
#include "ui/peersview.h"

#include <QWidget>
#include <QWindow>

PeerCellAccessible::PeerCellAccessible(PeersView* view, int row, int column)
    : view_(view), row_(row), column_(column) {}

bool PeerCellAccessible::isValid() const {
    // Row -1 passes even with no peers, as -1 < 0, so headers stay valid while a cell in row 0
    // does not.
    return view_ && row_ < view_->peers().size() && column_ >= 0 &&
           column_ < PeerCells::column_count;
}

QObject* PeerCellAccessible::object() const {
    return nullptr;
}

QWindow* PeerCellAccessible::window() const {
    return view_ ? view_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* PeerCellAccessible::parent() const {
    return QAccessible::queryAccessibleInterface(view_.data());
}

QAccessibleInterface* PeerCellAccessible::child(int) const {
    return nullptr;
}

int PeerCellAccessible::childCount() const {
    return 0;
}

int PeerCellAccessible::indexOfChild(const QAccessibleInterface*) const {
    return -1;
}

QAccessibleInterface* PeerCellAccessible::childAt(int, int) const {
    return nullptr;
}

QString PeerCellAccessible::text(QAccessible::Text t) const {
    if (t != QAccessible::Name || !isValid())
        return QString();
    if (is_header())
        return PeerCells::title(column_);
    return PeerCells::spoken(view_->peers().at(row_), column_);
}

void PeerCellAccessible::setText(QAccessible::Text, const QString&) {}

QRect PeerCellAccessible::rect() const {
    if (!isValid())
        return QRect();
    if (is_header())
        return QRect(); // the column titles above the view are its panel's, not the table's
    // cell_rect() answers in the view's coordinates, not the viewport's, so the view has to do the
    // mapping.
    const QRect r = view_->cell_rect(row_, column_);
    return QRect(view_->mapToGlobal(r.topLeft()), r.size());
}

QAccessible::Role PeerCellAccessible::role() const {
    return is_header() ? QAccessible::ColumnHeader : QAccessible::Cell;
}

QAccessible::State PeerCellAccessible::state() const {
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    s.readOnly = true;
    // Leaves before the focus test: a view without a current row has current_row() -1, which would
    // match a header's row.
    if (is_header())
        return s;
    s.focusable = true;
    s.focused =
        view_->hasFocus() && view_->current_row() == row_ && view_->current_column() == column_;
    // Both rectangles are in the view's coordinates; a row cut off at the edge still intersects
    // and does not count as offscreen.
    if (!view_->viewport()->geometry().intersects(view_->row_rect(row_)))
        s.offscreen = true;
    return s;
}

void* PeerCellAccessible::interface_cast(QAccessible::InterfaceType t) {
    // The cast to the second base adjusts the pointer, which turning a plain this into void* would
    // not do.
    if (t == QAccessible::TableCellInterface && !is_header())
        return static_cast<QAccessibleTableCellInterface*>(this);
    return nullptr;
}

bool PeerCellAccessible::isSelected() const {
    return false;
}

QList<QAccessibleInterface*> PeerCellAccessible::columnHeaderCells() const {
    QAccessibleInterface* header = table();
    if (!header || !header->tableInterface())
        return {};
    // A header's child index equals its column: for column 2, (-1 + 1) * 4 + 2 = 2.
    return {header->child(PeersTableAccessible::child_index(-1, column_))};
}

QList<QAccessibleInterface*> PeerCellAccessible::rowHeaderCells() const {
    return {};
}

int PeerCellAccessible::columnIndex() const {
    return column_;
}

int PeerCellAccessible::rowIndex() const {
    return row_;
}

int PeerCellAccessible::columnExtent() const {
    return 1;
}

int PeerCellAccessible::rowExtent() const {
    return 1;
}

QAccessibleInterface* PeerCellAccessible::table() const {
    return parent();
}
