#pragma once

#include "simulatedpeer.h"

#include <QJsonArray>
#include <QObject>
#include <QTimer>
#include <QVector>

class ChainSimulator;
class ConsoleLog;

// Peers on documentation addresses that connect and disconnect over time, in both
// directions, with the matching net log lines.
class PeerSimulator : public QObject {
    Q_OBJECT

public:
    PeerSimulator(ConsoleLog& log, const ChainSimulator& chain, QObject* parent = nullptr);

    enum class Mode { Live, Silent };
    // Makes the first connections. Live peers are logged and come and go every few
    // seconds; silent ones neither log nor change.
    void start(Mode mode);
    void stop();

    QJsonArray peer_info() const;

private:
    void churn();
    void add(const QString& addr, bool inbound, bool permanent);
    void log_connect(const SimulatedPeer& peer);
    void drop(int index);
    QString random_addr(bool inbound) const;
    QString random_subver() const;

    ConsoleLog& log_;
    const ChainSimulator& chain_;
    QVector<SimulatedPeer> peers_;
    int next_id_ = 0;
    bool silent_ = false;
    QTimer churn_timer_;
};
