#include "signalrelay.h"

#include <QMetaObject>
#include <atomic>
#include <csignal>
#include <windows.h>

namespace {
std::atomic<SignalRelay*> relay{nullptr};

// Runs on a thread of its own that the system starts for each console event.
BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    SignalRelay* target = relay.load();
    if (target)
        QMetaObject::invokeMethod(
            target, [target] { emit target->received(SIGINT); }, Qt::QueuedConnection);
    return TRUE;
}
} // namespace

SignalRelay::SignalRelay(QObject* parent) : QObject(parent) {
    relay = this;
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

SignalRelay::~SignalRelay() {
    SetConsoleCtrlHandler(on_console_event, FALSE);
    relay = nullptr;
}
