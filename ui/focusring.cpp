#include "ui/focusring.h"

#include "ui/peerstable.h"
#include "ui/theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

FocusRing::FocusRing(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("focus_ring"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(qApp, &QApplication::focusChanged, this, &FocusRing::follow);
    // Mouse presses anywhere in the window end the keyboard's turn; Qt itself keeps it.
    qApp->installEventFilter(this);
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == window()) {
            window()->setAttribute(Qt::WA_KeyboardFocusChange, false);
            follow();
        }
        break;
    case QEvent::KeyPress:
        // A Tab that finds no other widget marks the keyboard's turn without moving focus.
        if (watched == target_ && (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab ||
                                   static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backtab))
            QMetaObject::invokeMethod(this, &FocusRing::follow, Qt::QueuedConnection);
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::EnabledChange:
        if (watched == target_)
            follow();
        break;
    default:
        break;
    }
    return false;
}

void FocusRing::follow() {
    QWidget* focus = QApplication::focusWidget();
    const bool shown = focus && focus->window() == window() && focus->isVisible() &&
                       focus->isEnabled() && window()->testAttribute(Qt::WA_KeyboardFocusChange);
    if (!shown)
        focus = nullptr;
    if (focus != target_) {
        if (auto* view = qobject_cast<PeersTable*>(target_.data()))
            disconnect(view, &PeersTable::focus_rect_changed, this, &FocusRing::place);
        target_ = focus;
        if (auto* view = qobject_cast<PeersTable*>(focus))
            connect(view, &PeersTable::focus_rect_changed, this, &FocusRing::place);
    }
    place();
}

void FocusRing::place() {
    if (!target_ || !target_->parentWidget()) {
        hide();
        return;
    }
    if (auto* view = qobject_cast<PeersTable*>(target_.data())) {
        ring_ = view->focus_rect();
        radius_ = Theme::peer_row_radius;
    } else {
        ring_ = target_->rect();
        radius_ = Theme::button_radius;
    }
    const QRect shown = ring_ & target_->rect();
    if (shown.isEmpty()) {
        hide();
        return;
    }
    // A sibling of the target, above it, so that it moves and clips with it.
    if (parentWidget() != target_->parentWidget())
        setParent(target_->parentWidget());
    setGeometry(shown.translated(target_->pos()));
    raise();
    show();
    update();
}

void FocusRing::paintEvent(QPaintEvent*) {
    if (!target_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal half = Theme::focus_ring_width / 2.0;
    // The ring's whole rectangle, in this widget's coordinates: a row cut by the view's edge
    // shows the part of its ring that is inside.
    const QRectF ring =
        QRectF(ring_.translated(target_->pos() - pos())).adjusted(half, half, -half, -half);
    painter.setPen(QPen(Theme::focus_ring.color(), Theme::focus_ring_width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(ring, radius_, radius_);
}
