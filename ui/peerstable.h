#pragma once

#include "base/nodetypes.h"

#include <QPointer>
#include <QTableView>

class PeersModel;
class QLabel;

// The node's peers, in its order until a column title is clicked (a second click reverses
// it): one PeerItem row each, of one fixed height, so 10^5 peers cost what is on screen.
// Arrows, Page Up, Page Down, Home and End move a current cell through the whole list; Qt's
// table interface reads it to a screen reader. An empty list shows a placeholder label, a
// sibling placed over the rows so that a reader finds it too.
class PeersTable : public QTableView {
    Q_OBJECT
public:
    explicit PeersTable(QWidget* parent = nullptr);

    void set_peers(const PeerList& peers);
    void set_placeholder(QLabel* label);
    // The address column keeps at least this width, and at least the title's "…".
    void set_address_room(int width);
    // A row, in the view's coordinates, shown or not.
    QRect row_rect(int row) const;
    // What the focus ring goes round: the current row's background, else the rows' place.
    QRect focus_rect() const;

signals:
    void focus_rect_changed(); // sent only while the table has the focus

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void focusInEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void set_current_quietly(int row, int column);
    int first_visible_row() const;
    void moved();

    PeersModel* model_;
    QPointer<QLabel> placeholder_;
};
