#include "ui/cardaccessible.h"

#include "ui/accessibility.h"

#include <QWidget>

CardAccessible::CardAccessible(QWidget* card, std::function<QString()> value)
    // Not static text: UI Automation gives static text no value.
    : QAccessibleWidget(card, QAccessible::Grouping), value_(std::move(value)) {}

QAccessible::State CardAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    return s;
}

QString CardAccessible::text(QAccessible::Text t) const {
    return t == QAccessible::Value ? value_() : QAccessibleWidget::text(t);
}

int CardAccessible::childCount() const {
    return 0;
}

QAccessibleInterface* CardAccessible::child(int) const {
    return nullptr;
}

int CardAccessible::indexOfChild(const QAccessibleInterface*) const {
    return -1;
}

QAccessibleInterface* CardAccessible::childAt(int, int) const {
    return nullptr;
}

void* CardAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

void CardAccessible::selection(int, int* start_offset, int* end_offset) const {
    *start_offset = *end_offset = 0;
}

int CardAccessible::selectionCount() const {
    return 0;
}

void CardAccessible::addSelection(int, int) {}

void CardAccessible::removeSelection(int) {}

void CardAccessible::setSelection(int, int, int) {}

int CardAccessible::cursorPosition() const {
    return 0;
}

void CardAccessible::setCursorPosition(int) {}

QString CardAccessible::text(int start_offset, int end_offset) const {
    const QString value = value_();
    if (end_offset < 0 || end_offset > value.size())
        end_offset = value.size();
    return value.mid(start_offset, qMax(0, end_offset - start_offset));
}

int CardAccessible::characterCount() const {
    return value_().size();
}

QRect CardAccessible::characterRect(int) const {
    return QRect();
}

int CardAccessible::offsetAtPoint(const QPoint&) const {
    return -1;
}

void CardAccessible::scrollToSubstring(int, int) {}

QString CardAccessible::attributes(int offset, int* start_offset, int* end_offset) const {
    *start_offset = offset;
    *end_offset = offset;
    return QString();
}

void CardAccessible::value_changed(QWidget* card, const QString& before, const QString& value) {
#ifdef Q_OS_WIN
    // UI Automation announces a value change that carries text.
    Q_UNUSED(before)
    QAccessibleValueChangeEvent event(card, QVariant(value));
#else
    // Qt's AT-SPI bridge passes value changes on only from numeric values, and logs each
    // other one; it passes on a change of the text, which is where AT-SPI reads the value.
    QAccessibleTextUpdateEvent event(card, 0, before, value);
#endif
    Accessibility::notify(&event);
}
