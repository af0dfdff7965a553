#include "ui/settingsdialog.h"

#include "ui/autostart.h"
#include "ui/settings.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <utility>

SettingsDialog::SettingsDialog(Settings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
    setObjectName(QStringLiteral("settings_dialog"));
    setWindowTitle(QStringLiteral("Settings"));
    setPalette(Theme::settings_dialog_palette());
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(Theme::settings_spacing);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Says why the boxes show the defaults and cannot be ticked; hidden while the store works.
    problem_ = Theme::make_label(QString(), "settings_problem", Theme::settings_problem());
    problem_->hide();
    layout->addWidget(problem_);

    layout->addWidget(add_choice(QStringLiteral("Start the node when the dashboard opens"),
                                 "start_node_on_open", &Settings::start_node_on_open,
                                 &Settings::set_start_node_on_open));
    QCheckBox* login = add_choice(QStringLiteral("Start the dashboard at login"), "start_at_login",
                                  &Settings::start_at_login, &Settings::set_start_at_login);
    connect(login, &QCheckBox::toggled, this, &SettingsDialog::change_login);
    layout->addWidget(login);
    layout->addWidget(add_choice(QStringLiteral("Close to tray"), "close_to_tray",
                                 &Settings::close_to_tray, &Settings::set_close_to_tray));
    layout->addWidget(add_choice(QStringLiteral("Notify when the node ends unexpectedly"),
                                 "notify_node_ended", &Settings::notify_node_ended,
                                 &Settings::set_notify_node_ended));
    layout->addWidget(add_choice(QStringLiteral("Notify when the sync finishes"),
                                 "notify_sync_finished", &Settings::notify_sync_finished,
                                 &Settings::set_notify_sync_finished));
    layout->addWidget(add_choice(QStringLiteral("Notify when a stop needs the kill"),
                                 "notify_stop_killed", &Settings::notify_stop_killed,
                                 &Settings::set_notify_stop_killed));
    layout->addSpacing(Theme::settings_spacing); // the button a little apart
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("settings_close"));
    close->setIcon(QIcon()); // some platforms add one; the window's buttons have none
    close->setStyleSheet(Theme::settings_button_style());
    close->setFont(Theme::button_font());
    close->setCursor(Qt::PointingHandCursor);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // A store that failed before the dialog opened; the window's console has said so.
    told_ = !settings_.problem().isEmpty();
    check_store();
}

QCheckBox* SettingsDialog::add_choice(const QString& text, const char* name,
                                      bool (Settings::*get)() const, void (Settings::*set)(bool)) {
    auto* box = new QCheckBox(text, this);
    box->setObjectName(QLatin1String(name));
    box->setPalette(Theme::settings_dialog_palette());
    box->setChecked((settings_.*get)());
    // Captures the store alone: with this and a member pointer captured together, the
    // UBSan build read a null this here (g++ 12).
    Settings* store = &settings_;
    connect(box, &QCheckBox::toggled, this, [store, set](bool checked) { (store->*set)(checked); });
    // After the save above, as connections run in their order.
    connect(box, &QCheckBox::toggled, this, &SettingsDialog::check_store);
    choices_.append({box, get});
    return box;
}

// The entry follows the box; one that cannot be changed leaves the box, and the setting, as
// they were, so that neither claims what is not so.
void SettingsDialog::change_login(bool on) {
    // A store that failed with this tick has put the box back to its default: the entry stays
    // as it was.
    if (!settings_.problem().isEmpty())
        return;
    const QString problem =
        on ? Autostart::enable(QCoreApplication::applicationFilePath()) : Autostart::disable();
    if (problem.isEmpty())
        return;
    auto* box = findChild<QCheckBox*>(QStringLiteral("start_at_login"));
    {
        const QSignalBlocker quiet(box);
        box->setChecked(!on);
    }
    settings_.set_start_at_login(!on);
    emit failed(problem);
    check_store();
}

// Once the store has failed, every choice is its default: the boxes show those, and the fault
// is told once.
void SettingsDialog::check_store() {
    const QString problem = settings_.problem();
    if (problem.isEmpty())
        return;
    for (const Choice& c : choices_) {
        const QSignalBlocker quiet(c.box);
        c.box->setChecked((settings_.*c.get)());
        c.box->setEnabled(false);
    }
    problem_->setText(problem);
    problem_->show();
    if (!std::exchange(told_, true))
        emit failed(problem);
}
