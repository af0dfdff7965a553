#pragma once

#include <QPointer>
#include <QWidget>

// Shows which widget has the keyboard focus while the user moves it with the keyboard: a
// thin teal outline over the focused widget's edge, or round the current peer row of the
// peers table. The style sheets draw no focus of their own. Like the platform's focus cues
// it shows once Tab (or a shortcut) has moved the focus, until the next mouse press.
// A mouse-transparent sibling placed over the focused widget; it draws nothing else.
class FocusRing : public QWidget {
    Q_OBJECT
public:
    // Rings the focus inside window.
    explicit FocusRing(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void place();

    QPointer<QWidget> target_;
    QRect ring_;     // in target_'s coordinates; may reach past what it shows
    int radius_ = 0; // of the ring's corners
};
