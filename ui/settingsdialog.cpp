#include "ui/settingsdialog.h"

#include "ui/autostart.h"
#include "ui/settings.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QVBoxLayout>

SettingsDialog::SettingsDialog(Settings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
    setWindowTitle(QStringLiteral("Settings"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(add_choice(QStringLiteral("Start the node when the dashboard opens"),
                                 "start_node_on_open", settings.start_node_on_open(),
                                 &Settings::set_start_node_on_open));
    QCheckBox* login = add_choice(QStringLiteral("Start the dashboard at login"), "start_at_login",
                                  settings.start_at_login(), &Settings::set_start_at_login);
    connect(login, &QCheckBox::toggled, this, [this](bool on) {
        const QString problem =
            on ? Autostart::enable(QCoreApplication::applicationFilePath()) : Autostart::disable();
        if (!problem.isEmpty())
            emit failed(problem);
    });
    layout->addWidget(login);
    layout->addWidget(add_choice(QStringLiteral("Close to tray"), "close_to_tray",
                                 settings.close_to_tray(), &Settings::set_close_to_tray));
    layout->addWidget(add_choice(QStringLiteral("Notify when the node ends unexpectedly"),
                                 "notify_node_ended", settings.notify_node_ended(),
                                 &Settings::set_notify_node_ended));
    layout->addWidget(add_choice(QStringLiteral("Notify when the sync finishes"),
                                 "notify_sync_finished", settings.notify_sync_finished(),
                                 &Settings::set_notify_sync_finished));
    layout->addWidget(add_choice(QStringLiteral("Notify when a stop needs the kill"),
                                 "notify_stop_killed", settings.notify_stop_killed(),
                                 &Settings::set_notify_stop_killed));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QCheckBox* SettingsDialog::add_choice(const QString& text, const char* name, bool on,
                                      void (Settings::*set)(bool)) {
    auto* box = new QCheckBox(text);
    box->setObjectName(QLatin1String(name));
    box->setChecked(on);
    // Captures the store alone: with this and a member pointer captured together, the
    // UBSan build read a null this here (g++ 12).
    Settings* store = &settings_;
    connect(box, &QCheckBox::toggled, this, [store, set](bool checked) { (store->*set)(checked); });
    return box;
}
