#include "ui/statuscard.h"

#include "ui/theme.h"

#include <QLabel>
#include <QVBoxLayout>

StatusCard::StatusCard(const QString& title_text, QWidget* parent) : QFrame(parent) {
    setStyleSheet(Theme::card_style("StatusCard"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);

    layout->addWidget(Theme::make_label(title_text, "title_label", Theme::card_title(), this));

    value_label = Theme::make_label(QStringLiteral("—"), "value_label", Theme::card_value(), this);
    value_label->setMinimumWidth(60);
    layout->addWidget(value_label);
}

void StatusCard::set_value(const QString& text) {
    value_label->setText(text);
}

void StatusCard::set_value(int number) {
    value_label->setText(QString::number(number));
}
