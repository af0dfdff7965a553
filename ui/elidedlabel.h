#pragma once

#include <QLabel>
#include <QString>

// A plain-text label that shows as much of its text as its width holds, with "…" where it
// cut. It asks its layout for no more than the ellipsis, so a long text never widens it.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);

    void set_full_text(const QString& text);
    const QString& full_text() const { return full_text_; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void elide();

    const Qt::TextElideMode mode_;
    QString full_text_;
};
