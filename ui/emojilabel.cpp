/*
 * Keeps size hints in a static table and finished pictures in QPixmapCache, so that equal labels
 * share them. Both lookups build on key(): a property that alters the hint or the picture has to
 * be part of the string, or one label would get another's result.
 */
#include "ui/emojilabel.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

EmojiLabel::EmojiLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

// What the label's size hint and look depend on besides its size.
QString EmojiLabel::key() const {
    const QMargins m = contentsMargins();
    return QStringLiteral("%1|%2|%3,%4,%5,%6|%7|%8|%9x%10")
        .arg(text(), font().key())
        .arg(m.left())
        .arg(m.top())
        .arg(m.right())
        .arg(m.bottom())
        .arg(margin())
        .arg(indent())
        .arg(minimumWidth())
        .arg(minimumHeight());
}

QSize EmojiLabel::sizeHint() const {
    static QHash<QString, QSize> hints; // GUI thread only
    // Polishing applies the style sheet's font and margins, which key() reads next.
    ensurePolished();
    const QString k = key();
    auto it = hints.constFind(k);
    if (it == hints.constEnd())
        it = hints.insert(k, QLabel::sizeHint());
    return *it;
}

QSize EmojiLabel::minimumSizeHint() const {
    return sizeHint();
}

void EmojiLabel::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    // A disabled label takes another palette colour, and with it a picture of its own.
    const QColor color =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole());
    const QString argb = color.name(QColor::HexArgb);
    const QString k = QStringLiteral("EmojiLabel|%1|%2x%3|%4|%5|%6")
                          .arg(key())
                          .arg(width())
                          .arg(height())
                          .arg(int(alignment()))
                          .arg(ratio)
                          .arg(argb);
    QPixmap picture;
    if (!QPixmapCache::find(k, &picture)) {
        // Drawn by a plain label of the same make, on a transparent ground.
        QLabel model;
        model.setTextFormat(Qt::PlainText);
        model.setText(text());
        model.setFont(font());
        model.setAlignment(alignment());
        model.setContentsMargins(contentsMargins());
        model.setMargin(margin());
        model.setIndent(indent());
        model.setStyleSheet(QStringLiteral("color: %1;").arg(argb));
        model.resize(size());
        // The pixmap is sized in device pixels: a 20x20 label at ratio 1.5 gets 30x30, and the
        // ratio set next makes it draw as 20x20 again.
        picture = QPixmap(size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        // Empty flags leave out the window background that render() paints by default, which would
        // cover the transparent fill.
        model.render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
        QPixmapCache::insert(k, picture);
    }
    QPainter(this).drawPixmap(0, 0, picture);
}
