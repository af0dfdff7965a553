#pragma once

#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

// Draws one row of the peers table: the rounded row, the direction's emoji, the address cut
// in the middle, the version and the uptime. Its sizes come from the theme and the row fonts,
// never from a glyph, so every row is as high as the next under any font engine.
class PeerItem : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static int row_height();
    static int pitch(); // from one row's top to the next one's
    static QRect background(const QRect& row);
    // Where a column's text stands in a row, or in a strip of the rows' side padding.
    static QRect cell_rect(const QRect& row, int column);
    static QRect column_rect(const QRect& strip, int column);
    // What a cell of that width shows of its text: cut with "…", an address in the middle.
    static QString elided(int column, const QString& text, int width);

    // Text drawn in font, at a widget's dots per inch, into a box: as drawn where it fits,
    // fitted into a square in the box where it does not or is far from square.
    const QPixmap& picture(const QString& text, const QFont& font, int dpi, const QSize& box,
                           qreal ratio) const;

    // Draws a row's emoji and texts once for a view, so that the first list pays for none.
    void warm_up(const QWidget* view) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    // Qt decodes a colour emoji's PNG each time it lays one out or draws it.
    mutable QHash<QString, QPixmap> pictures_;
};
