#pragma once

#include "base/nodetypes.h"
#include "ui/windowstate.h"

#include <QObject>

class DaemonWorker;
class Notifier;
class QAbstractButton;
class QWidget;
class Settings;
class TrayIcon;

// What the tray does with the window: its menu shows the window, presses its Start and Stop,
// and quits through the window's own close; with "close to tray" on, closing the window hides
// it while the node runs on. Where the desktop has no tray, a close closes, as without this:
// a window never vanishes with no way back.
class TrayControl : public QObject {
    Q_OBJECT
public:
    TrayControl(QWidget& window, const Settings& settings, DaemonWorker& worker,
                QAbstractButton* start, QAbstractButton* stop);
    ~TrayControl() override;

    TrayIcon& icon() const { return *icon_; }
    Notifier& notifier() const { return *notifier_; }

    // Whether closes may go to the tray: the desktop's answer when this was made. Tests, whose
    // offscreen screen has no tray, say yes.
    void assume_tray(bool present) { tray_ = present; }
    bool tray() const { return tray_; }

    void show_state(WindowState state);
    void show_status(const StatusSnapshot& status);
    // For the window's close: true when it went to the tray instead, and the close is refused.
    // A close the window makes itself, once the node it waited for has ended, always closes.
    bool hide_on_close(bool windows_own);
    // The window as it was, in front.
    void bring_back();
    // As closing the window does: the node stops cleanly first, and the program ends once the
    // window has closed.
    void quit();

signals:
    void settings_requested();

private:
    void stop();
    void leave_tray();

    QWidget& window_;
    const Settings& settings_;
    QAbstractButton* start_;
    QAbstractButton* stop_;
    Notifier* notifier_;
    TrayIcon* icon_;
    WindowState state_ = WindowState::Idle;
    bool tray_ = false;
    bool quitting_ = false;
    // While the window is in the tray no other window's close may end the program (a dialog
    // of the hidden window's would): the application's choice, kept till the window is back.
    bool in_tray_ = false;
    bool quit_on_last_close_ = true;
    bool told_hidden_ = false; // the first close to the tray says so, once a run of the program
};
