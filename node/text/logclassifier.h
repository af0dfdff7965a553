#pragma once

#include <cstdint>

// What one trimmed daemon log line says: a block height, a sync state, a failure.
// Works on the line's UTF-8 bytes; every marker is ASCII.
class LogClassifier {
public:
    enum class Sync { Unchanged, Synced, Syncing };
    struct Result {
        int64_t height = -1; // -1: no height, or one beyond the 32-bit field
        Sync sync = Sync::Unchanged;
        bool warning = false;
    };

    // open_end: the text's last bytes go on in the next piece of an over-long line, so a
    // height whose digits reach the end is cut and counts for nothing.
    static Result classify(const char* line, int size, bool open_end = false);
};
