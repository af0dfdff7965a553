#include "ui/emojilabel.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

EmojiLabel::EmojiLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

QString EmojiLabel::key() const {
    return text() + QLatin1Char('|') + font().key();
}

QSize EmojiLabel::sizeHint() const {
    static QHash<QString, QSize> hints; // GUI thread only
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
    const QRect area = contentsRect();
    const QString k = QStringLiteral("EmojiLabel|%1|%2x%3|%4|%5|%6")
                          .arg(key())
                          .arg(area.width())
                          .arg(area.height())
                          .arg(int(alignment()))
                          .arg(ratio)
                          .arg(palette().color(foregroundRole()).rgba());
    QPixmap picture;
    if (!QPixmapCache::find(k, &picture)) {
        picture = QPixmap(area.size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setFont(font());
        p.setPen(palette().color(foregroundRole()));
        p.drawText(QRect(QPoint(), area.size()), int(alignment()), text());
        p.end();
        QPixmapCache::insert(k, picture);
    }
    QPainter(this).drawPixmap(area.topLeft(), picture);
}
