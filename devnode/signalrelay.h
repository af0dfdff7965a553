#pragma once

#include <QObject>
#include <QSocketNotifier>

// Turns SIGTERM and SIGINT into a Qt signal. The handler only writes the signal number to
// a pipe; everything else happens in the event loop.
class SignalRelay : public QObject {
    Q_OBJECT

public:
    explicit SignalRelay(QObject* parent = nullptr);
    ~SignalRelay() override;

    bool ok() const { return m_notifier != nullptr; }

signals:
    void received(int signal_number);

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
};
