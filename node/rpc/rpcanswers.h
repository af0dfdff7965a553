#pragma once

#include "base/nodetypes.h"

#include <QByteArray>
#include <QString>

// Reads the client's JSON answers. Every read fails with a description rather than guessing:
// text that is not JSON, another shape, or a number that is not a 32-bit integer.
class RpcAnswers {
public:
    struct ChainInfo {
        int blocks = 0;
        int headers = 0;
    };

    static bool parse_blockchain_info(const QByteArray& json, ChainInfo* info, QString* error);
    // Any answer whose one number the window shows: field key of the JSON object that method
    // answers, such as "size" of getmempoolinfo. Absent, it counts as 0.
    static bool parse_number(const QByteArray& json, const QString& method, const QString& key,
                             int* value, QString* error);
    // now: the wall-clock time in seconds since the Unix epoch.
    static bool parse_peer_info(const QByteArray& json, qint64 now, PeerList* peers,
                                QString* error);

    // "[2001:db8::7]:7447" -> "2001:db8::7", "203.0.113.7:700" -> "203.0.113.7".
    static QString host_of(const QString& addr);
    // "/Name:1.2.3/" -> "Name:1.2.3", "/A:1/B:2/" -> "A:1".
    static QString version_of(const QString& subver);
};
