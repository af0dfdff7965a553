#pragma once

#include <QAccessibleWidget>
#include <QHash>

class PeersView;

// The peers view as assistive technology sees it: a table of every peer in its list, not
// only of the rows on screen, under the four column headers. Its children are the header
// cells, then the cells row by row, made when first asked for (PeerCellAccessible).
class PeersTableAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit PeersTableAccessible(PeersView* view);
    ~PeersTableAccessible() override;

    // The child index of a cell; row -1 is the header.
    static int child_index(int row, int column);

    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    QAccessibleInterface* caption() const override;
    QAccessibleInterface* summary() const override;
    QAccessibleInterface* cellAt(int row, int column) const override;
    int columnCount() const override;
    int rowCount() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    // Nothing is selected: a peer is read, not chosen.
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    int selectedColumnCount() const override;
    int selectedRowCount() const override;
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int column) const override;
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int column) override;
    bool unselectRow(int row) override;
    bool unselectColumn(int column) override;
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

    PeersView* view() const;

private:
    QAccessibleInterface* cell(int row, int column) const;

    // Each cell stands for a place in the table and reads the view's list when asked, so a
    // new list leaves them right; only those past its end go.
    mutable QHash<int, QAccessible::Id> cells_;
};
