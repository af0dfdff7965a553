#pragma once

#include <QDialog>
#include <QVector>

class QCheckBox;
class QLabel;
class Settings;

// The settings as check boxes: each tick is saved as it is made. Over a store that cannot be
// used the boxes show the defaults the dashboard runs with, and cannot be ticked.
class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(Settings& settings, QWidget* parent = nullptr);

signals:
    // The console line of a choice that could not be carried out.
    void failed(const QString& line);

private:
    QCheckBox* add_choice(const QString& text, const char* name, bool (Settings::*get)() const,
                          void (Settings::*set)(bool));
    void change_login(bool on);
    void check_store();

    Settings& settings_;
    struct Choice {
        QCheckBox* box;
        bool (Settings::*get)() const;
    };
    QVector<Choice> choices_;
    QLabel* problem_ = nullptr;
    bool told_ = false; // the store's fault is told once
};
