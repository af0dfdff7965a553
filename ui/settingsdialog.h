#pragma once

#include <QDialog>

class QCheckBox;
class Settings;

// The settings as check boxes: each tick is saved as it is made.
class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(Settings& settings, QWidget* parent = nullptr);

signals:
    // The console line of a choice that could not be carried out.
    void failed(const QString& line);

private:
    QCheckBox* add_choice(const QString& text, const char* name, bool on,
                          void (Settings::*set)(bool));

    Settings& settings_;
};
