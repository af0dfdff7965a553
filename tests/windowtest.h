#pragma once

// What the tests of the real window share: the application's setup, quick polls, finding
// the window's widgets by name or by what they are, and where a widget shows.
#include "base/nodetypes.h"
#include "ownsettings.h"
#include "run/daemonworker.h"
#include "ui/card.h"
#include "ui/fontsetup.h"

#include <QApplication>
#include <QByteArray>
#include <QFont>
#include <QList>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

namespace WindowTest {

// Where the tests' windows keep their settings.
inline QString settings_dir() {
    static QTemporaryDir dir;
    return dir.path();
}

// As the program's entry sets the application up; closing a test's window must not end it.
inline void set_up_application() {
    // The window's settings in a store of the test's own, at their defaults, never the user's.
    OwnSettings::use(settings_dir());
    register_node_types();
    FontSetup::install_substitutes();
    QApplication::setFont(QFont(QStringLiteral("Segoe UI"), 9));
    QApplication::setQuitOnLastWindowClosed(false);
}

// A quick catch-up and a known peer list.
inline const QByteArray kConf = "catchup_seconds=1\npeers=fixed\n";

// Short poll intervals so the peers table fills quickly.
inline DaemonWorker::Timing fast_timing() {
    DaemonWorker::Timing timing;
    timing.first_wait_ms = 200;
    timing.cycle_pause_ms = 300;
    return timing;
}

// A status as the supervisor publishes it once its node has answered a peer query.
inline StatusSnapshot status(int block, int peers, SyncState sync, double progress = -1) {
    StatusSnapshot s;
    s.block = block;
    s.peers = peers;
    s.peers_known = true;
    s.sync = sync;
    s.progress = progress;
    return s;
}

// The window's widget of that object name; a missing one ends the test run.
template <class T> T* child(const QWidget* window, const char* name) {
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// The cards of the network status panel, whichever there are.
inline QList<Card*> cards(const QWidget* window) {
    return window->findChildren<Card*>();
}

// What the window shows whole at every size it may have: its cards, and these by name.
inline const char* const kAlwaysShown[] = {
    "logo_label",     "app_title",   "console_label", "console",    "connect_btn",
    "disconnect_btn", "peers_label", "peers_header",  "peers_view", "footer_label"};
inline QList<QWidget*> always_shown(const QWidget* window) {
    QList<QWidget*> shown;
    for (Card* card : cards(window))
        shown << card;
    for (const char* name : kAlwaysShown)
        shown << child<QWidget>(window, name);
    return shown;
}

// The rectangle of w in the window's coordinates.
inline QRect rect_in(const QWidget* w, const QWidget* window) {
    return QRect(w->mapTo(window, QPoint()), w->size());
}

// The part of w that shows: its rectangle clipped by every widget around it, scroll areas'
// viewports among them.
inline QRect visible_rect(const QWidget* w, const QWidget* window) {
    QRect r = rect_in(w, window);
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        r &= rect_in(p, window);
    return r & window->rect();
}

} // namespace WindowTest
