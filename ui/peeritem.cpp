#include "ui/peeritem.h"

#include "ui/peersmodel.h"
#include "ui/theme.h"

#include <QAbstractItemView>
#include <QFontInfo>
#include <QPainter>
#include <QPainterPath>

namespace {

// From a row's edge to its text: the row's padding and its grid's margin.
constexpr int kSide = Theme::peer_row_padding_x + Theme::peer_side_margin;
constexpr int kTop = Theme::peer_row_padding_y + Theme::peer_row_margin_y;
constexpr int kBottom =
    Theme::peer_row_padding_y + Theme::peer_row_margin_bottom + Theme::peer_row_margin_y;

struct Look {
    QFont font;
    QColor color;
};

const Look& look(int column) {
    static const Look looks[] = {{Theme::peer_dir().font, Theme::light_grey.color()},
                                 {Theme::peer_ip().font, Theme::white.color()},
                                 {Theme::peer_version().font, Theme::grey.color()},
                                 {Theme::peer_uptime().font, Theme::grey.color()}};
    return looks[column];
}

} // namespace

// A taller glyph is clipped rather than making its row taller.
int PeerItem::row_height() {
    int text = 0;
    for (int c = 0; c < PeersModel::column_count; ++c)
        text = qMax(text, QFontMetrics(look(c).font).height());
    return qMax(Theme::peer_row_min_height, text + kTop + kBottom);
}

int PeerItem::pitch() {
    return row_height() + Theme::peers_list_spacing;
}

QRect PeerItem::background(const QRect& row) {
    return QRect(row.x(), row.y(), row.width(), row_height() - Theme::peer_row_margin_bottom);
}

QRect PeerItem::cell_rect(const QRect& row, int column) {
    return column_rect(QRect(row.x(), row.y() + kTop, row.width(), row_height() - kTop - kBottom),
                       column);
}

// The fixed columns at their widths, the address between them taking what is left.
QRect PeerItem::column_rect(const QRect& strip, int column) {
    const int gap = Theme::peer_column_spacing;
    const int uptime = strip.right() + 1 - kSide - Theme::peer_uptime_width;
    const int version = uptime - gap - Theme::peer_version_width;
    const int dir = strip.left() + kSide;
    const int x[] = {dir, dir + Theme::peer_dir_width + gap, version, uptime};
    const int width[] = {Theme::peer_dir_width, version - gap - x[1], Theme::peer_version_width,
                         Theme::peer_uptime_width};
    return QRect(x[column], strip.top(), qMax(0, width[column]), strip.height());
}

QString PeerItem::elided(int column, const QString& text, int width) {
    return QFontMetrics(look(column).font)
        .elidedText(text, column == PeersModel::Address ? Qt::ElideMiddle : Qt::ElideRight, width);
}

// Each cell draws its part of the row's background, so a cell repainted alone matches.
void PeerItem::paint(QPainter* painter, const QStyleOptionViewItem& option,
                     const QModelIndex& index) const {
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const QRect row(0, option.rect.y(), view ? view->viewport()->width() : option.rect.right() + 1,
                    option.rect.height());
    const int column = index.column();
    painter->save();
    painter->setClipRect(option.rect, Qt::IntersectClip);
    QPainterPath ground;
    ground.addRoundedRect(QRectF(background(row)), Theme::peer_row_radius, Theme::peer_row_radius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(ground, Theme::peer_row_background());
    painter->setRenderHint(QPainter::Antialiasing, false);

    const QRect cell = cell_rect(row, column);
    painter->setClipRect(cell, Qt::IntersectClip); // as the label that drew it was
    QString text = index.data().toString();
    if (column == PeersModel::Direction) {
        painter->drawPixmap(cell.topLeft(),
                            picture(text, look(column).font, painter->device()->logicalDpiY(),
                                    cell.size(), painter->device()->devicePixelRatioF()));
    } else {
        // An address runs left to right, also one that begins in a right-to-left script.
        if (column == PeersModel::Address && text.isRightToLeft())
            text.prepend(QChar(0x200E));
        painter->setFont(look(column).font);
        painter->setPen(look(column).color);
        const int align =
            column == PeersModel::Uptime ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter;
        painter->drawText(cell, align | Qt::TextForceLeftToRight,
                          column == PeersModel::Uptime ? text : elided(column, text, cell.width()));
    }
    painter->restore();
}

void PeerItem::warm_up(const QWidget* view) const {
    const qreal ratio = view->devicePixelRatioF();
    const QRect row(0, 0, 640, pitch());
    QPixmap scratch(row.size() * ratio);
    scratch.setDevicePixelRatio(ratio);
    QPainter painter(&scratch);
    for (const QString& emoji : {QStringLiteral("🟢"), QStringLiteral("🔵")})
        picture(emoji, look(0).font, view->logicalDpiY(), cell_rect(row, 0).size(), ratio);
    for (int c = 1; c < PeersModel::column_count; ++c) {
        painter.setFont(look(c).font);
        painter.drawText(row, QStringLiteral("[2001:db8::abcdef]:7447 198.51.100.24 "
                                             "Quarnel:1.4.2/Ferrule:0.1 1234567890m…"));
    }
}

// Drawn on a canvas with room around the box, to see all that the font draws. A glyph larger
// than the box, or far from square (a colour bitmap at its own size, stretched), is fitted
// into a square of the font's size in the box's middle: emoji are square.
const QPixmap& PeerItem::picture(const QString& text, const QFont& font, int dpi, const QSize& box,
                                 qreal ratio) const {
    const QString key = QStringLiteral("%1|%2|%3|%4x%5|%6")
                            .arg(text, font.key())
                            .arg(dpi)
                            .arg(box.width())
                            .arg(box.height())
                            .arg(ratio);
    if (pictures_.contains(key))
        return pictures_[key];
    // A pixmap, not an image: its fonts take the screen's dots per inch, as a label's do.
    const int room = 4 * box.height(); // whole device pixels at any quarter scale
    QPixmap drawn((box + QSize(2 * room, 2 * room)) * ratio);
    drawn.setDevicePixelRatio(ratio);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    QFont scaled = font; // the widget's dots per inch, where they differ from the pixmap's
    if (font.pointSizeF() > 0 && dpi > 0)
        scaled.setPointSizeF(font.pointSizeF() * dpi / drawn.logicalDpiY());
    painter.setFont(scaled);
    painter.setPen(look(PeersModel::Direction).color);
    painter.drawText(QRect(QPoint(room, room), box), Qt::AlignCenter | Qt::TextDontClip, text);
    painter.end();
    const QImage canvas = drawn.toImage();
    QRect ink;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (qAlpha(canvas.pixel(x, y)) != 0)
                ink |= QRect(x, y, 1, 1);
    const QRect slot(QPoint(room, room) * ratio, box * ratio);
    QImage fitted = canvas.copy(slot);
    fitted.setDevicePixelRatio(1); // drawn on in device pixels
    const bool square = ink.width() * 4 >= ink.height() * 3 && ink.height() * 4 >= ink.width() * 3;
    if (!ink.isEmpty() && (!slot.contains(ink) || !square)) {
        fitted.fill(Qt::transparent);
        const int side =
            qMin(qMin(slot.width(), slot.height()), qRound(QFontInfo(font).pixelSize() * ratio));
        QRect square(0, 0, side, side);
        square.moveCenter(fitted.rect().center());
        QPainter p(&fitted);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(square, canvas, ink);
    }
    QPixmap pixmap = QPixmap::fromImage(fitted);
    pixmap.setDevicePixelRatio(ratio);
    return pictures_[key] = pixmap;
}
