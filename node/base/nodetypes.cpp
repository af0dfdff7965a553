/*
 * Converts the enums to the words that signals carry and back, and registers the carried types
 * with Qt. Both directions use the same constants, so a word changed here stays consistent.
 * Reading back never fails: an unknown word gives a default.
 */
#include "base/nodetypes.h"

#include <mutex>

namespace {
const QString kLog = QStringLiteral("log");
const QString kInfo = QStringLiteral("info");
const QString kError = QStringLiteral("error");
const QString kStarting = QStringLiteral("starting");
const QString kRunning = QStringLiteral("running");
const QString kStopping = QStringLiteral("stopping");
const QString kStopped = QStringLiteral("stopped");
const QString kOutbound = QStringLiteral("outbound");
const QString kInbound = QStringLiteral("inbound");
const QString kSyncing = QStringLiteral("syncing");
} // namespace

QString level_name(LogLevel level) {
    switch (level) {
    case LogLevel::Info:
        return kInfo;
    case LogLevel::Error:
        return kError;
    // Leaves the switch for the return below, so a value outside the enum also becomes "log".
    case LogLevel::Log:
        break;
    }
    return kLog;
}

LogLevel level_from_name(const QString& name) {
    if (name == kError)
        return LogLevel::Error;
    if (name == kInfo)
        return LogLevel::Info;
    return LogLevel::Log;
}

QString state_name(NodeState state) {
    switch (state) {
    case NodeState::Starting:
        return kStarting;
    case NodeState::Running:
        return kRunning;
    case NodeState::Stopping:
        return kStopping;
    case NodeState::Stopped:
        break;
    }
    return kStopped;
}

NodeState state_from_name(const QString& name) {
    if (name == kStarting)
        return NodeState::Starting;
    if (name == kRunning)
        return NodeState::Running;
    if (name == kStopping)
        return NodeState::Stopping;
    return NodeState::Stopped;
}

// Unknown and Synced both give an empty string, so the text alone can't tell them apart.
QString StatusSnapshot::sync_message() const {
    return sync == SyncState::Syncing ? kSyncing : QString();
}

// An exact comparison: an empty or differently spelled direction counts as not outbound.
bool PeerEntry::outbound() const {
    return direction == kOutbound;
}

QString direction_name(bool outbound) {
    return outbound ? kOutbound : kInbound;
}

void register_node_types() {
    static std::once_flag once;
    // Makes repeated or simultaneous calls harmless, as the registration runs a single time per
    // process.
    std::call_once(once, [] {
        qRegisterMetaType<StatusSnapshot>("StatusSnapshot");
        qRegisterMetaType<PeerList>("PeerList");
        qRegisterMetaType<LogBatch>("LogBatch");
    });
}
