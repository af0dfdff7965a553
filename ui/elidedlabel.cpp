#include "ui/elidedlabel.h"

#include <QFontMetrics>

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode) {
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::set_full_text(const QString& text) {
    if (text == full_text_)
        return;
    full_text_ = text;
    // Until it has been laid out its width means nothing, so it holds the whole text.
    if (isVisible())
        elide();
    else
        setText(full_text_);
}

// Both hints come from the font alone: the text's own width is what the label gives up, and
// measuring it each time the text changes would cost more than drawing it.
QSize ElidedLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    const QFontMetrics metrics = fontMetrics();
    return QSize(metrics.horizontalAdvance(QChar(0x2026)) + m.left() + m.right(),
                 metrics.height() + m.top() + m.bottom());
}

QSize ElidedLabel::minimumSizeHint() const {
    return sizeHint();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::showEvent(QShowEvent* event) {
    QLabel::showEvent(event);
    elide();
}

void ElidedLabel::elide() {
    setText(fontMetrics().elidedText(full_text_, mode_, contentsRect().width()));
}
