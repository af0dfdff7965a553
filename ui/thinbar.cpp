/*
 * Paints a rounded track and the done share over it; set_share clamps the share and repaints only
 * on a change.
 */
#include "ui/thinbar.h"

#include <QPainter>

#include <algorithm>

ThinBar::ThinBar(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(Theme::progress_bar_height);
}

void ThinBar::set_share(double share, const Theme::Color& color) {
    share = std::clamp(share, 0.0, 1.0);
    if (share == share_ && color.color() == color_)
        return;
    share_ = share;
    color_ = color.color();
    update();
}

void ThinBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal radius = height() / 2.0;
    painter.setBrush(Theme::progress_track.color());
    painter.drawRoundedRect(rect(), radius, radius);
    // Rounded to whole pixels: at width 200, a share of 0.005 gives 1, drawn as wide as the bar is
    // high to keep its round ends; 0.002 gives 0 and draws nothing.
    const int done = static_cast<int>(width() * share_ + 0.5);
    if (done > 0) {
        painter.setBrush(color_);
        painter.drawRoundedRect(QRect(0, 0, std::max(done, height()), height()), radius, radius);
    }
}
