#pragma once

// What the tests of the real window share: the application's setup, quick polls, and
// finding the window's widgets by name.
#include "node/daemonworker.h"
#include "node/nodetypes.h"
#include "ui/fontsetup.h"

#include <QApplication>
#include <QFont>
#include <QWidget>

namespace WindowTest {

// As the program's entry sets the application up; closing a test's window must not end it.
inline void set_up_application() {
    register_node_types();
    FontSetup::install_substitutes();
    QApplication::setFont(QFont(QStringLiteral("Segoe UI"), 9));
    QApplication::setQuitOnLastWindowClosed(false);
}

// Short poll intervals so the peers table fills quickly; the stop keeps a real wait.
inline DaemonWorker::Timing fast_timing() {
    DaemonWorker::Timing timing;
    timing.first_wait_ms = 200;
    timing.cycle_pause_ms = 300;
    timing.stop_wait_ms = 3000;
    return timing;
}

// The window's widget of that object name; a missing one ends the test run.
template <class T> T* child(const QWidget* window, const char* name) {
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

} // namespace WindowTest
