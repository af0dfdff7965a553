#pragma once

#include <QObject>

class QSocketNotifier;

// Turns a request to stop into a Qt signal, delivered in the event loop. On Linux these are
// SIGTERM and SIGINT, and the handler only writes the signal number to a pipe. Windows has no
// terminate signal: there a console's Ctrl+C and Ctrl+Break both arrive as SIGINT.
class SignalRelay : public QObject {
    Q_OBJECT

public:
    explicit SignalRelay(QObject* parent = nullptr);
    ~SignalRelay() override;

signals:
    void received(int signal_number);

#ifndef _WIN32
private:
    void drain();

    QSocketNotifier* notifier_ = nullptr;
#endif
};
