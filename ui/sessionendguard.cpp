#include "ui/sessionendguard.h"

#include <QCoreApplication>
#include <QWidget>

#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

SessionEndGuard::SessionEndGuard(QWidget* window, std::function<bool()> on_session_end)
    : window_(window), on_session_end_(std::move(on_session_end)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

SessionEndGuard::~SessionEndGuard() {
    QCoreApplication::instance()->removeNativeEventFilter(this);
    release();
}

void SessionEndGuard::release() {
#ifdef Q_OS_WIN
    if (blocking_)
        ShutdownBlockReasonDestroy(reinterpret_cast<HWND>(window_->winId()));
#endif
    blocking_ = false;
}

bool SessionEndGuard::nativeEventFilter(const QByteArray& type, void* message, long* result) {
#ifdef Q_OS_WIN
    if (type != "windows_generic_MSG")
        return false;
    const MSG* msg = static_cast<const MSG*>(message);
    const HWND window = reinterpret_cast<HWND>(window_->winId());
    if (msg->hwnd != window ||
        (msg->message != WM_QUERYENDSESSION && msg->message != WM_ENDSESSION))
        return false;
    // Asked whether the session may end, or told that it ends all the same: either way the
    // node is stopping, and the dashboard must not quit before it has ended.
    if (!on_session_end_())
        return false;
    if (!blocking_)
        blocking_ = ShutdownBlockReasonCreate(
                        window, L"Quarnel Node is waiting for the node to shut down safely.") != 0;
    *result = FALSE;
    return true;
#else
    Q_UNUSED(type);
    Q_UNUSED(message);
    Q_UNUSED(result);
    return false;
#endif
}
