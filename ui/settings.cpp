/*
 * Keeps yes-or-no choices in a QSettings store, each under a fixed key with its default given in
 * the getter. Getters and setters go through value() and set_value(), which share problem_:
 * check() fills it after opening and after a save, and nothing here clears it. Once it is set,
 * reads return the defaults and writes are dropped for the life of the object.
 */
#include "ui/settings.h"

#include <QSettings>

const QString Settings::organisation = QStringLiteral("Quarnel");
const QString Settings::application = QStringLiteral("Quarnel Node");

namespace {
// These strings are the stored names: after changing one, a choice saved under the old name is no
// longer found and reads as its default.
const char* const start_node_key = "start_node_on_open";
const char* const close_to_tray_key = "close_to_tray";
const char* const node_ended_key = "notifications/node_ended";
const char* const sync_finished_key = "notifications/sync_finished";
const char* const stop_killed_key = "notifications/stop_killed";
const char* const start_at_login_key = "start_at_login";
} // namespace

// The default format is the platform's own store unless a test chose another.
Settings::Settings()
    : store_(std::make_unique<QSettings>(QSettings::defaultFormat(), QSettings::UserScope,
                                         organisation, application)) {
    check(QStringLiteral("❌ Settings could not be read; using the defaults."));
}

Settings::Settings(const QString& ini_file)
    : store_(std::make_unique<QSettings>(ini_file, QSettings::IniFormat)) {
    check(QStringLiteral("❌ Settings could not be read; using the defaults."));
}

// Defined here, where QSettings is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
Settings::~Settings() = default;

// The first fault is the one told; from then on every choice is its default.
void Settings::check(const QString& problem) {
    if (problem_.isEmpty() && store_->status() != QSettings::NoError)
        problem_ = problem;
}

bool Settings::value(const char* key, bool fallback) const {
    if (!problem_.isEmpty())
        return fallback;
    // A key never saved gives an invalid QVariant, which keeps it apart from a saved false: only
    // the former takes the fallback.
    const QVariant v = store_->value(QLatin1String(key));
    return v.isValid() ? v.toBool() : fallback;
}

void Settings::set_value(const char* key, bool on) {
    if (!problem_.isEmpty())
        return;
    store_->setValue(QLatin1String(key), on);
    // Writes now rather than at some later time, so that the status read by check() covers this
    // save.
    store_->sync();
    check(QStringLiteral("❌ Settings could not be saved; using the defaults."));
}

bool Settings::start_node_on_open() const {
    return value(start_node_key, false);
}
void Settings::set_start_node_on_open(bool on) {
    set_value(start_node_key, on);
}
bool Settings::close_to_tray() const {
    return value(close_to_tray_key, false);
}
void Settings::set_close_to_tray(bool on) {
    set_value(close_to_tray_key, on);
}
bool Settings::notify_node_ended() const {
    return value(node_ended_key, true);
}
void Settings::set_notify_node_ended(bool on) {
    set_value(node_ended_key, on);
}
bool Settings::notify_sync_finished() const {
    return value(sync_finished_key, true);
}
void Settings::set_notify_sync_finished(bool on) {
    set_value(sync_finished_key, on);
}
bool Settings::notify_stop_killed() const {
    return value(stop_killed_key, true);
}
void Settings::set_notify_stop_killed(bool on) {
    set_value(stop_killed_key, on);
}
bool Settings::start_at_login() const {
    return value(start_at_login_key, false);
}
void Settings::set_start_at_login(bool on) {
    set_value(start_at_login_key, on);
}
