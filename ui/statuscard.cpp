/*
 * Shows one text value under a title and reports its changes for accessibility. New values,
 * numbers and the idle dash included, pass through the text form of set_value, which drops
 * repeats. The label is the only store, so value() reads it back.
 */
#include "ui/statuscard.h"

#include "ui/accessibility.h"
#include "ui/cardaccessible.h"
#include "ui/theme.h"

#include <QLabel>
#include <QVBoxLayout>

StatusCard::StatusCard(const QString& title_text, QWidget* parent) : Card(parent) {
    Accessibility::install();
    setAccessibleName(title_text);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(6);

    layout->addWidget(Theme::make_label(title_text, "title_label", Theme::card_title(), this));

    value_label = Theme::make_label(QStringLiteral("—"), "value_label", Theme::card_value(), this);
    layout->addWidget(value_label);
    // Comes last: this class's override uses value_label, which must exist by then.
    set_compact(false);
}

void StatusCard::set_value(const QString& text) {
    const QString before = value_label->text();
    if (text == before)
        return;
    value_label->setText(text);
    CardAccessible::value_changed(this, before, text);
}

void StatusCard::set_value(int number) {
    set_value(QString::number(number));
}

QString StatusCard::value() const {
    return value_label->text();
}

void StatusCard::set_compact(bool compact) {
    Card::set_compact(compact);
    value_label->setMinimumWidth(compact ? 0 : 60);
}

void StatusCard::set_idle() {
    set_value(QStringLiteral("—"));
}
