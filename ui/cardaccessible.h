#pragma once

#include <QAccessibleWidget>
#include <QString>
#include <functional>

// A card as assistive technology sees it: one element named by its title, with the value it
// shows as its value and as its text (UI Automation reads the one, AT-SPI the other). The
// labels that draw it are not in the tree.
class CardAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    CardAccessible(QWidget* card, std::function<QString()> value);

    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    // Read-only text without a caret or a selection.
    void selection(int selection_index, int* start_offset, int* end_offset) const override;
    int selectionCount() const override;
    void addSelection(int start_offset, int end_offset) override;
    void removeSelection(int selection_index) override;
    void setSelection(int selection_index, int start_offset, int end_offset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int start_offset, int end_offset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int start_index, int end_index) override;
    QString attributes(int offset, int* start_offset, int* end_offset) const override;

    // Announces a new value of card: a value change where UI Automation serves, a text
    // change where AT-SPI does.
    static void value_changed(QWidget* card, const QString& before, const QString& value);

private:
    std::function<QString()> value_;
};
