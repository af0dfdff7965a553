/*
 * Declares an accessible object that is just a weak pointer to the view and a fixed place in its
 * table. It has no QObject of its own, so PeersTableAccessible, which makes the cells, registers
 * them with QAccessible and deletes them by id.
 */
#pragma once

#include <QAccessibleInterface>
#include <QPointer>

class PeersView;

// One cell of the peers table, or one of its column headers (row -1), for assistive
// technology: the peer's field in words, read from the view's list when asked.
class PeerCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    PeerCellAccessible(PeersView* view, int row, int column);

    bool isValid() const override;
    QObject* object() const override;
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    bool isSelected() const override;
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override;
    int columnIndex() const override;
    int rowIndex() const override;
    int columnExtent() const override;
    int rowExtent() const override;
    QAccessibleInterface* table() const override;

private:
    bool is_header() const { return row_ < 0; }

    // Becomes null by itself when the view is destroyed; isValid() then reports the cell as
    // invalid instead of reading a dead view.
    QPointer<PeersView> view_;
    // Fixed for life, since the table files the cell under the index made from its row and column.
    const int row_;
    const int column_;
};
