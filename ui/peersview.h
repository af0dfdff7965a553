#pragma once

#include "node/nodetypes.h"

#include <QScrollArea>
#include <QVector>

class PeerItem;
class QLabel;
class QVBoxLayout;

// The scrolling list of peer rows. It holds the whole list but only as many PeerItem rows
// as its height shows, and scrolling or a new list puts other peers into the same rows; so
// an update costs what is on screen, whether the node has ten peers or ten thousand.
// The rows stand in `container()`, a child of the viewport, in `rows()`, followed by a
// stretch; an empty list shows a "No active peers" label instead.
class PeersView : public QScrollArea {
    Q_OBJECT
public:
    explicit PeersView(QWidget* parent = nullptr);

    QWidget* container() const { return container_; }
    QVBoxLayout* rows() const { return rows_; }

    void set_peers(const PeerList& peers);

signals:
    // The width the vertical scroll bar takes from the rows: 0 while it is hidden.
    void right_inset_changed(int inset);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // From one row's top to the next one's.
    int row_pitch();
    void relayout();
    void fit_row_count(int count);
    void show_placeholder(bool show);

    QWidget* container_;
    QVBoxLayout* rows_;
    QVector<PeerItem*> items_;
    QLabel* placeholder_ = nullptr;
    PeerList peers_;
    bool has_list_ = false;
    int row_height_ = 0;
    int right_inset_ = 0;
    bool laying_out_ = false;
    bool again_ = false;
};
