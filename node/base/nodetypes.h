#pragma once

// What the supervisor knows and tells: the values its threads share and its signals carry.
// The words the window's slots receive are made from these enums in one place,
// nodetypes.cpp, and read back there.

#include <QMetaType>
#include <QString>
#include <QVector>

// A console line's level; its signal form is "log", "info" or "error".
enum class LogLevel { Log, Info, Error };
// The daemon as the window's buttons see it; "starting", "running", "stopping" or "stopped".
enum class NodeState { Starting, Running, Stopping, Stopped };
// Nothing known yet, catching up ("syncing"), or at the tip of the chain.
enum class SyncState { Unknown, Syncing, Synced };

QString level_name(LogLevel level);
LogLevel level_from_name(const QString& name); // anything unknown is Log
QString state_name(NodeState state);
NodeState state_from_name(const QString& name); // anything unknown is Stopped

// The supervisor's status as it stood at one instant. It reaches the window whole, as
// status_update's one value, so a new field changes no signal.
struct StatusSnapshot {
    int block = 0;
    int peers = 0;
    SyncState sync = SyncState::Unknown;

    bool synced() const { return sync == SyncState::Synced; }
    QString sync_message() const; // "syncing" while catching up, otherwise empty
};

// One connected peer, as the peers table shows it.
struct PeerEntry {
    QString ip;
    QString direction; // direction_name(): "outbound" or "inbound"
    QString version;
    int uptime = 1; // whole minutes, at least 1

    bool outbound() const;
    bool operator==(const PeerEntry& o) const {
        return ip == o.ip && direction == o.direction && version == o.version && uptime == o.uptime;
    }
};
using PeerList = QVector<PeerEntry>;

QString direction_name(bool outbound);

// The console keeps the newest this many lines, so the supervisor never holds more of a
// burst for it.
constexpr int console_lines = 500;

// One console line from the supervisor.
struct LogLine {
    QString text;
    LogLevel level = LogLevel::Log;
};
using LogBatch = QVector<LogLine>;

// The supervisor's intervals in milliseconds and the port the client is told; tests shorten
// the intervals and pick a free port, the program uses the defaults.
struct SupervisorTiming {
    int first_wait_ms = 3000;
    int cycle_pause_ms = 5000;
    int call_limit_ms = 8000;
    // A stop's RPC call repeats this often while it fails and the node runs.
    int stop_retry_ms = 1000;
    // How long a node asked to stop may take before it is killed, as its own service units
    // give it: flushing a large cache to a slow disk takes minutes.
    int shutdown_limit_ms = 10 * 60 * 1000;
    // How long a supervisor being destroyed with its node still running waits for the node's
    // end before it kills it: the program is going away, and no window waits with it.
    int stop_wait_ms = 5000;
    int rpc_port = 25173;
};

// Makes the types above that signals carry known to queued connections; the supervisor calls
// it once.
void register_node_types();

Q_DECLARE_METATYPE(StatusSnapshot)
Q_DECLARE_METATYPE(PeerEntry)
Q_DECLARE_METATYPE(PeerList)
Q_DECLARE_METATYPE(LogLine)
Q_DECLARE_METATYPE(LogBatch)
