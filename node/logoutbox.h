#pragma once

#include "node/nodetypes.h"

#include <QByteArray>

#include <deque>
#include <mutex>
#include <optional>

// Hands the reader's lines and statuses to the GUI thread in batches. It never holds more
// lines than the console shows, so a flood costs bounded memory however busy the GUI is;
// a status is only dropped when a newer one has replaced it.
class LogOutbox {
public:
    static constexpr int capacity = console_lines;

    struct Entry {
        QByteArray text; // UTF-8
        LogLevel level = LogLevel::Log;
        std::optional<StatusSnapshot> status_after;
    };
    struct Batch {
        std::optional<StatusSnapshot> leading_status; // from lines dropped before delivery
        std::deque<Entry> entries;
    };

    // Each returns true when nothing was waiting before: the caller then has the GUI thread
    // take it. While anything waits, a delivery is already on its way.
    bool push_line(const char* data, int size, LogLevel level);
    bool push_status(const StatusSnapshot& status);
    // Takes the oldest entries, at most max_entries and, beyond the first, max_bytes of text;
    // more is set when some remain, and the taker then owes the next take.
    Batch take(int max_entries, int max_bytes, bool* more);

private:
    bool idle_locked() const;

    std::mutex mutex_;
    Batch pending_;
};
