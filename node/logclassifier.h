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

    static Result classify(const char* line, int size);
};
