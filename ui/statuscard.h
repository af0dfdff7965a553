#pragma once

#include "ui/card.h"

#include <QString>

class QLabel;

// A titled value on the network status panel.
class StatusCard : public Card {
    Q_OBJECT
public:
    explicit StatusCard(const QString& title_text, QWidget* parent = nullptr);
    void set_compact(bool compact) override;
    void set_idle() override; // "—"

    void set_value(const QString& text);
    void set_value(int number);
    QString value() const; // as shown

private:
    QLabel* value_label;
};
