#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>

#include <functional>

class QWidget;

// Windows logging off or shutting down while the node runs: the dashboard starts the node's
// stop and asks Windows to wait, with a reason that Windows shows, until the node has ended.
// A node killed with the session may have to recover its database. Elsewhere it does nothing.
class SessionEndGuard : public QAbstractNativeEventFilter {
public:
    // on_session_end starts the stop; it returns true while the node has yet to end.
    SessionEndGuard(QWidget* window, std::function<bool()> on_session_end);
    ~SessionEndGuard() override;
    SessionEndGuard(const SessionEndGuard&) = delete;
    SessionEndGuard& operator=(const SessionEndGuard&) = delete;

    // The node has ended: the session may end.
    void release();

    bool nativeEventFilter(const QByteArray& type, void* message, long* result) override;

private:
    QWidget* window_;
    std::function<bool()> on_session_end_;
    bool blocking_ = false;
};
