#pragma once

#include <QLabel>

// A label that shows one colour emoji, drawn from a picture made once per emoji, font and
// size. Qt decodes a colour emoji's PNG each time it lays one out or draws it, which made
// the direction column cost more than the rest of a peer row together.
class EmojiLabel : public QLabel {
    Q_OBJECT
public:
    explicit EmojiLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString key() const;
};
