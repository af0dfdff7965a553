#pragma once

#include "base/nodetypes.h"

#include <QObject>
#include <QString>

class DaemonWorker;
class Notifier;

// Reads the node's life off the supervisor's signals and tells the notifier of the three
// events a user away from the window wants to hear of: the node ended without being asked to,
// it has caught up with the chain, its stop needed the kill. Each once per event.
class RunNotices : public QObject {
    Q_OBJECT
public:
    RunNotices(DaemonWorker& worker, Notifier& notifier, QObject* parent = nullptr);

private:
    void on_state(const QString& status);
    void on_status(const StatusSnapshot& status);
    void on_lines(const LogBatch& lines);
    void tell_end();

    DaemonWorker& worker_;
    Notifier& notifier_;
    NodeState state_ = NodeState::Stopped;
    bool asked_to_stop_ = false;
    // Behind the chain since the last sync notice: a node at the tip may be a block behind for
    // a moment, which is no sync of its own.
    bool behind_ = false;
    QString last_error_; // the run's newest warning line, as the node wrote it
};
