#pragma once

#include <QString>
#include <memory>

class QSettings;

// The few choices the dashboard keeps between runs, in the platform's own store. A store that
// cannot be read or saved leaves every choice at its default, and problem() says why.
class Settings {
public:
    // Where the platform's store keeps them; set in this one place.
    static const QString organisation;
    static const QString application;

    Settings();
    // A store of its own in an INI file, for tests.
    explicit Settings(const QString& ini_file);
    ~Settings();

    bool start_node_on_open() const;
    void set_start_node_on_open(bool on);
    bool close_to_tray() const;
    void set_close_to_tray(bool on);
    bool notify_node_ended() const;
    void set_notify_node_ended(bool on);
    bool notify_sync_finished() const;
    void set_notify_sync_finished(bool on);
    bool notify_stop_killed() const;
    void set_notify_stop_killed(bool on);
    bool start_at_login() const;
    void set_start_at_login(bool on);

    // Empty while the store works; else the console line that says it does not.
    QString problem() const { return problem_; }

private:
    bool value(const char* key, bool fallback) const;
    void set_value(const char* key, bool on);
    void check(const QString& problem);

    std::unique_ptr<QSettings> store_;
    QString problem_;
};
