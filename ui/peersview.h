#pragma once

#include "base/nodetypes.h"

#include <QScrollArea>
#include <QVector>

class Disposer;
class PeerItem;
class QLabel;
class QVBoxLayout;

// The scrolling list of peer rows. It holds the whole list but only as many PeerItem rows
// as its height shows, and scrolling or a new list puts other peers into the same rows; so
// an update costs what is on screen, whether the node has ten peers or ten thousand.
// The rows stand in `container()`, a child of the viewport, in `rows()`, followed by a
// stretch; an empty list shows a "No active peers" label instead.
// From the keyboard, the arrow keys, Page Up, Page Down, Home and End move a current cell
// through the whole list and scroll it into view; assistive technology reads the list as a
// table of every peer (PeersTableAccessible).
class PeersView : public QScrollArea {
    Q_OBJECT
public:
    explicit PeersView(QWidget* parent = nullptr);

    QWidget* container() const { return container_; }
    QVBoxLayout* rows() const { return rows_; }

    void set_peers(const PeerList& peers);
    const PeerList& peers() const { return peers_; }
    bool shows_placeholder() const { return placeholder_ != nullptr; }

    // The keyboard's cell: a row of peers() (-1 while there is none) and a PeerCells column.
    int current_row() const { return current_row_; }
    int current_column() const { return current_column_; }
    // Where a row and one of its cells stand in the view's coordinates, shown or not.
    QRect row_rect(int row) const;
    QRect cell_rect(int row, int column) const;
    // The row at a point of the view, or -1.
    int row_at(const QPoint& pos) const;
    // What the keyboard focus ring goes round: the current row's background, or the whole
    // list while it has no rows.
    QRect focus_rect() const;

signals:
    // The width the vertical scroll bar takes from the rows: 0 while it is hidden.
    void right_inset_changed(int inset);
    // focus_rect() may have moved; sent only while the view has the focus.
    void focus_rect_changed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    // From one row's top to the next one's.
    int row_pitch();
    // The same, once the constructor has measured it.
    int measured_pitch() const;
    void relayout();
    void fit_row_count(int count);
    void show_placeholder(bool show);
    void set_current(int row, int column, bool scroll = true);
    // After a new list: the same peer if it is still there, else the same place.
    void follow_current(const QString& address);
    void ensure_visible(int row);
    int first_visible_row() const;
    void announce_current();
    void announce_rows(int before, int after);

    QWidget* container_;
    QVBoxLayout* rows_;
    QVector<PeerItem*> items_;
    QLabel* placeholder_ = nullptr;
    PeerList peers_;
    // Frees the list a new one replaces: 10^5 peers take some 20 ms to free.
    Disposer* disposer_;
    bool has_list_ = false;
    int row_height_ = 0;
    int right_inset_ = 0;
    int current_row_ = -1;
    int current_column_ = 1; // the address says most of a peer
    bool laying_out_ = false;
    bool again_ = false;
};
