#pragma once

#include "base/nodetypes.h"

#include <QByteArray>

#include <deque>
#include <mutex>
#include <optional>
#include <vector>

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

    // What one read of the pipe brings, gathered without the lock and handed over under it
    // at once, as if pushed one by one. Of its lines only the newest capacity can ever be
    // taken, so older ones are never copied; a line that lies in lent bytes is copied only
    // when handed over.
    class Writer {
    public:
        explicit Writer(LogOutbox& box);

        // The bytes at data stay as they are until the next commit.
        void lend(const char* data, std::size_t size);
        void push_line(const char* data, int size, LogLevel level);
        void push_status(const StatusSnapshot& status);
        // Hands over what was pushed since the last commit; true when nothing was waiting
        // in the outbox before and something is now.
        bool commit();

    private:
        struct Line {
            const char* data = nullptr;
            int size = 0;
            LogLevel level = LogLevel::Log;
            std::optional<StatusSnapshot> status_after;
            QByteArray copy; // the line's bytes unless they are lent
        };

        Line& slot(int i);

        LogOutbox& box_;
        std::vector<Line> ring_; // the newest lines, oldest at first_
        int first_ = 0;
        int count_ = 0;
        std::optional<StatusSnapshot> leading_; // before the first line, or a dropped one's
        const char* lent_begin_ = nullptr;
        const char* lent_end_ = nullptr;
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
    void push_line_locked(const char* data, int size, LogLevel level);
    void push_status_locked(const StatusSnapshot& status);

    std::mutex mutex_;
    Batch pending_;
};
