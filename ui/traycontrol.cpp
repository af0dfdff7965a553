#include "ui/traycontrol.h"

#include "ui/notifier.h"
#include "ui/runnotices.h"
#include "ui/settings.h"
#include "ui/trayicon.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QWidget>

#include <utility>

TrayControl::TrayControl(QWidget& window, const Settings& settings, DaemonWorker& worker,
                         QAbstractButton* start, QAbstractButton* stop)
    : QObject(&window), window_(window), settings_(settings), start_(start), stop_(stop),
      notifier_(new Notifier(settings, this)), icon_(new TrayIcon(this)), tray_(icon_->in_tray()) {
    new RunNotices(worker, *notifier_, this);
    icon_->follow(start, stop);
    connect(notifier_, &Notifier::posted, icon_, &TrayIcon::show_message);
    connect(icon_, &TrayIcon::show_requested, this, &TrayControl::bring_back);
    connect(icon_, &TrayIcon::start_requested, start_, &QAbstractButton::click);
    connect(icon_, &TrayIcon::stop_requested, this, &TrayControl::stop);
    // A dialog over a window in the tray would stand alone.
    connect(icon_, &TrayIcon::settings_requested, this, [this] {
        bring_back();
        emit settings_requested();
    });
    connect(icon_, &TrayIcon::quit_requested, this, &TrayControl::quit);
}

TrayControl::~TrayControl() {
    leave_tray();
}

void TrayControl::show_state(WindowState state) {
    state_ = state;
    if (state == WindowState::Starting)
        quitting_ = false; // a quit the killed node's warning held up is over
    icon_->show_state(state);
}

void TrayControl::show_status(const StatusSnapshot& status) {
    icon_->show_status(status);
}

// Never while the session ends, which closes every window and must not be refused; never
// for the close a Quit or a stopped node's wait asked for.
bool TrayControl::hide_on_close(bool windows_own) {
    if (windows_own || !tray_ || quitting_ || !settings_.close_to_tray() ||
        qApp->isSavingSession()) {
        leave_tray(); // the close goes on, and ends the program as it would have
        return false;
    }
    if (!std::exchange(in_tray_, true)) {
        quit_on_last_close_ = QGuiApplication::quitOnLastWindowClosed();
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }
    window_.hide();
    if (!std::exchange(told_hidden_, true)) {
        const bool runs = state_ != WindowState::Idle && state_ != WindowState::Stopped;
        notifier_->post(Notice::ClosedToTray, QStringLiteral("Quarnel Node is still running"),
                        runs ? QStringLiteral("The node runs on. Quit in the tray icon's menu "
                                              "stops it and ends the dashboard.")
                             : QStringLiteral("Quit in the tray icon's menu ends it."));
    }
    return true;
}

void TrayControl::leave_tray() {
    if (std::exchange(in_tray_, false))
        QGuiApplication::setQuitOnLastWindowClosed(quit_on_last_close_);
}

void TrayControl::bring_back() {
    leave_tray();
    window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
    window_.show();
    window_.raise();
    window_.activateWindow();
}

// Stop while the node stops offers Force stop, which asks over the window.
void TrayControl::stop() {
    if (state_ == WindowState::Stopping)
        bring_back();
    stop_->click();
}

// While a node runs or stops the window shows, with Stop's count and Force stop, as after a
// close; with none it closes from the tray.
void TrayControl::quit() {
    quitting_ = true;
    if (state_ != WindowState::Idle && state_ != WindowState::Stopped)
        bring_back();
    window_.close();
}
