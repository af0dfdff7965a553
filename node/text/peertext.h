#pragma once

#include <QString>

// What the dashboard keeps of a string a peer chose for itself (its address, its version).
class PeerText {
public:
    // Well above the longest address a node reports (onion and I2P names are about 62
    // characters with the port) and the 256 characters a version may have on the wire.
    static constexpr int max_chars = 256;

    // The text, cut to max_chars and ended with "…" when it was longer; a surrogate pair is
    // never split.
    static QString bounded(const QString& text);
};
