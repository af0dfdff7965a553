#pragma once

#include <QFrame>
#include <QString>

class QLabel;

// A titled value on the network status panel.
class StatusCard : public QFrame {
    Q_OBJECT
public:
    explicit StatusCard(const QString& title_text, QWidget* parent = nullptr);
    // Less padding, for a window too low for the full layout.
    void set_compact(bool compact);

    void set_value(const QString& text);
    void set_value(int number);
    QString value() const; // as shown

private:
    QLabel* value_label;
};
