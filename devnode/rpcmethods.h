#pragma once

#include "rpcanswer.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class ChainSimulator;
class DevnodeConfig;
class PeerSimulator;

// The JSON-RPC methods of the node, shaped by the conf's rpc_* and peers settings.
class RpcMethods {
public:
    RpcMethods(const DevnodeConfig& config, const QString& datadir, const ChainSimulator& chain,
               const PeerSimulator& peers);

    RpcAnswer handle(const QByteArray& request) const;
    // What a call answers while the node warms up: the step it is on, as its log says it.
    void set_loading_step(const QString& step) { loading_step_ = step; }

private:
    RpcAnswer dispatch(const QString& method, const QJsonValue& id) const;
    RpcAnswer answer_file(const QString& method, const QString& file, const QJsonValue& id) const;
    QJsonObject blockchain_info() const;
    QJsonArray peer_info() const;
    void insert_count(QJsonObject& info, const QString& key, qint64 simulated) const;

    const DevnodeConfig& config_;
    QString datadir_;
    const ChainSimulator& chain_;
    const PeerSimulator& peers_;
    QElapsedTimer since_start_; // RPC warms up from here
    QString loading_step_ = QStringLiteral("Loading block index…");
};
