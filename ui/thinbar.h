#pragma once

#include "ui/theme.h"

#include <QWidget>

// A thin progress bar: a dark track and, from its left, the share done in one colour. It
// takes no focus and says nothing to a screen reader: the card it is in says the percent.
class ThinBar : public QWidget {
    Q_OBJECT
public:
    explicit ThinBar(QWidget* parent = nullptr);

    // share 0 to 1; the colour of what is done.
    void set_share(double share, const Theme::Color& color);
    double share() const { return share_; }
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double share_ = 0;
    QColor color_;
};
