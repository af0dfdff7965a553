#pragma once

// Records everything a DaemonWorker publishes, in the order the GUI thread receives it,
// as short texts: "info: Starting quarneld...", "log: <line>", "status 120 0 0 syncing",
// "peers 3", "state starting", "cleared".
#include "run/daemonworker.h"

#include <QObject>
#include <QStringList>

class WorkerRecorder : public QObject {
    Q_OBJECT
public:
    explicit WorkerRecorder(DaemonWorker* worker) {
        connect(worker, &DaemonWorker::log_message, this,
                [this](const QString& text, const QString& level) { add(level + ": " + text); });
        connect(worker, &DaemonWorker::log_batch, this, [this](const LogBatch& lines) {
            for (const LogLine& l : lines)
                add(level_name(l.level) + ": " + l.text);
        });
        connect(worker, &DaemonWorker::status_update, this, [this](const StatusSnapshot& s) {
            add(QStringLiteral("status %1 %2 %3 %4")
                    .arg(s.block)
                    .arg(s.peers)
                    .arg(s.synced())
                    .arg(s.sync_message())
                    .trimmed());
        });
        connect(worker, &DaemonWorker::peers_update, this, [this](const PeerList& peers) {
            last_peers = peers;
            add(QStringLiteral("peers %1").arg(peers.size()));
        });
        connect(worker, &DaemonWorker::status_changed, this,
                [this](const QString& s) { add("state " + s); });
        connect(worker, &DaemonWorker::cleared, this, [this] { add(QStringLiteral("cleared")); });
    }

    bool has(const QString& event) const { return events.contains(event); }
    int count(const QString& event) const { return events.count(event); }
    int index(const QString& event, int from = 0) const { return events.indexOf(event, from); }
    bool has_prefix(const QString& prefix) const { return index_prefix(prefix) >= 0; }
    // from must not be negative, as it indexes directly; pass the last hit plus one to find the
    // next.
    int index_prefix(const QString& prefix, int from = 0) const {
        for (int i = from; i < events.size(); ++i)
            if (events[i].startsWith(prefix))
                return i;
        return -1;
    }
    QString dump() const { return events.join(QStringLiteral("\n")); }

    QStringList events;
    PeerList last_peers;

signals:
    void added();

private:
    void add(const QString& e) {
        events << e;
        emit added();
    }
};
