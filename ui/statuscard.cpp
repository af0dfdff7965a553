#include "ui/statuscard.h"

#include "ui/cardstyle.h"

#include <QFont>
#include <QLabel>
#include <QVBoxLayout>

StatusCard::StatusCard(const QString& title_text, QWidget* parent) : QFrame(parent) {
    setStyleSheet(card_style("StatusCard"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);

    auto* title = new QLabel(title_text, this);
    title->setObjectName(QStringLiteral("title_label"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(QFont(QStringLiteral("Segoe UI"), 10, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color: #A0A0A0;"));
    layout->addWidget(title);

    value_label = new QLabel(QStringLiteral("—"), this);
    value_label->setObjectName(QStringLiteral("value_label"));
    value_label->setTextFormat(Qt::PlainText);
    value_label->setFont(QFont(QStringLiteral("Segoe UI"), 14, QFont::DemiBold));
    value_label->setStyleSheet(QStringLiteral("color: #FFFFFF;"));
    value_label->setMinimumWidth(60);
    layout->addWidget(value_label);
}

void StatusCard::set_value(const QString& text) {
    value_label->setText(text);
}

void StatusCard::set_value(int number) {
    value_label->setText(QString::number(number));
}
