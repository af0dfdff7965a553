#pragma once

#include <QLabel>
#include <QString>

// A plain-text label that shows as much of its text as its width holds, with "…" where it
// cut. It asks its layout for no more than the ellipsis, so a long text never widens it:
// it takes its width from a size policy that lets it grow, or from a fixed width.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);

    void set_full_text(const QString& text);
    const QString& full_text() const { return full_text_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void elide();

    const Qt::TextElideMode mode_;
    QString full_text_;
};
