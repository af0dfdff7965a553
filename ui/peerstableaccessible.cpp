/*
 * Presents the view's list of peers as a table whose cells are made on demand. Requests by child
 * index, by row and column, by screen position or for the focus end in cell(), which makes one
 * PeerCellAccessible for a place and hands out the same one afterwards. Counts are read from the
 * view at each call, so there is no copy of the list to keep in step. Cells stay registered until
 * modelChange() finds them past the end or the table itself goes.
 */
#include "ui/peerstableaccessible.h"

#include "ui/peercellaccessible.h"
#include "ui/peercells.h"
#include "ui/peersview.h"

PeersTableAccessible::PeersTableAccessible(PeersView* view)
    : QAccessibleWidget(view, QAccessible::Table) {}

PeersTableAccessible::~PeersTableAccessible() {
    // The cells have no QObject whose end would remove them, so the table deletes them itself.
    for (QAccessible::Id id : qAsConst(cells_))
        QAccessible::deleteAccessibleInterface(id);
}

int PeersTableAccessible::child_index(int row, int column) {
    // Headers take 0 to 3 and row 0 starts at 4; row 2, column 1 is (2 + 1) * 4 + 1 = 13.
    return (row + 1) * PeerCells::column_count + column;
}

PeersView* PeersTableAccessible::view() const {
    return static_cast<PeersView*>(widget());
}

QString PeersTableAccessible::text(QAccessible::Text t) const {
    // The placeholder label is not among the children, so its words are given as the table's
    // description.
    if (t == QAccessible::Description && view()->shows_placeholder())
        return QStringLiteral("No active peers");
    return QAccessibleWidget::text(t);
}

int PeersTableAccessible::childCount() const {
    // The index just past the last cell: three peers give (3 + 1) * 4 = 16, and an empty list
    // still gives the 4 headers.
    return child_index(rowCount(), 0);
}

QAccessibleInterface* PeersTableAccessible::child(int index) const {
    if (index < 0 || index >= childCount())
        return nullptr;
    // Undoes child_index(): 13 gives row 13 / 4 - 1 = 2 and column 13 % 4 = 1.
    return cell(index / PeerCells::column_count - 1, index % PeerCells::column_count);
}

int PeersTableAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child || child->parent() != this)
        return -1;
    const auto* c = static_cast<const PeerCellAccessible*>(child);
    return child_index(c->rowIndex(), c->columnIndex());
}

QAccessibleInterface* PeersTableAccessible::childAt(int x, int y) const {
    const QPoint at = view()->mapFromGlobal(QPoint(x, y));
    const int row = view()->row_at(at);
    if (row < 0)
        return nullptr;
    for (int c = 0; c < PeerCells::column_count; ++c)
        if (view()->cell_rect(row, c).contains(at))
            return cell(row, c);
    // The point lies in the row's margins or between two labels.
    return nullptr;
}

QAccessibleInterface* PeersTableAccessible::focusChild() const {
    if (!view()->hasFocus() || view()->current_row() < 0)
        return nullptr;
    return cell(view()->current_row(), view()->current_column());
}

void* PeersTableAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

QAccessibleInterface* PeersTableAccessible::caption() const {
    return nullptr;
}

QAccessibleInterface* PeersTableAccessible::summary() const {
    return nullptr;
}

QAccessibleInterface* PeersTableAccessible::cellAt(int row, int column) const {
    // cell() tests no range, so it is done here; row -1 is refused too, which leaves the headers
    // to child().
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return nullptr;
    return cell(row, column);
}

int PeersTableAccessible::columnCount() const {
    return PeerCells::column_count;
}

int PeersTableAccessible::rowCount() const {
    return view()->peers().size();
}

QString PeersTableAccessible::columnDescription(int column) const {
    return PeerCells::title(column);
}

QString PeersTableAccessible::rowDescription(int) const {
    return QString();
}

int PeersTableAccessible::selectedCellCount() const {
    return 0;
}

QList<QAccessibleInterface*> PeersTableAccessible::selectedCells() const {
    return {};
}

int PeersTableAccessible::selectedColumnCount() const {
    return 0;
}

int PeersTableAccessible::selectedRowCount() const {
    return 0;
}

QList<int> PeersTableAccessible::selectedColumns() const {
    return {};
}

QList<int> PeersTableAccessible::selectedRows() const {
    return {};
}

bool PeersTableAccessible::isColumnSelected(int) const {
    return false;
}

bool PeersTableAccessible::isRowSelected(int) const {
    return false;
}

// False tells the caller that the request changed nothing.
bool PeersTableAccessible::selectRow(int) {
    return false;
}

bool PeersTableAccessible::selectColumn(int) {
    return false;
}

bool PeersTableAccessible::unselectRow(int) {
    return false;
}

bool PeersTableAccessible::unselectColumn(int) {
    return false;
}

void PeersTableAccessible::modelChange(QAccessibleTableModelChangeEvent*) {
    // The view swaps its list before it announces the change, so this is already the new end.
    // Going from three peers to one makes it 8, and the cells from 8 to 15 go.
    const int end = childCount();
    for (auto it = cells_.begin(); it != cells_.end();) {
        if (it.key() >= end) {
            QAccessible::deleteAccessibleInterface(it.value());
            it = cells_.erase(it);
        } else {
            ++it;
        }
    }
}

QAccessibleInterface* PeersTableAccessible::cell(int row, int column) const {
    const int index = child_index(row, column);
    const auto found = cells_.constFind(index);
    if (found != cells_.constEnd())
        return QAccessible::accessibleInterface(*found);
    auto* made = new PeerCellAccessible(view(), row, column);
    // The id is kept rather than the pointer, as both the lookup above and the later deletion go
    // by it.
    cells_.insert(index, QAccessible::registerAccessibleInterface(made));
    return made;
}
