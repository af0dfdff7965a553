#pragma once

#include <QJsonArray>

// The fixed peer lists a test can ask for (conf "peers"); connection times are relative to
// the moment of the call.
class ScriptedPeers {
public:
    static QJsonArray fixed(qint64 now);
    static QJsonArray local_only(qint64 now);
    // Fields a careless reader would trip over: markup, control characters, an overlong
    // version, missing keys, a connection from the future, inbound as 0, 1, "" and null.
    static QJsonArray hostile(qint64 now);
};
