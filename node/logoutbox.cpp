/*
 * Queues log lines and status snapshots under one mutex until they are taken in batches. A status
 * is tied to the line it followed, or to the head of the batch when no line is pending, so their
 * order survives; a newer status replaces one in the same place. Both push methods return whether
 * nothing was pending before.
 */
#include "node/logoutbox.h"

#include <algorithm>
#include <cstring>
#include <iterator>

bool LogOutbox::push_line(const char* data, int size, LogLevel level) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool was_idle = idle_locked();
    auto& entries = pending_.entries;
    if (static_cast<int>(entries.size()) >= capacity) {
        // Reuse the oldest entry's buffer: no allocation per line once the outbox is full.
        Entry oldest = std::move(entries.front());
        entries.pop_front();
        // The dropped line's status moves to the head, replacing the older one there, so the state
        // the remaining lines start from is kept.
        if (oldest.status_after)
            pending_.leading_status = std::move(oldest.status_after);
        oldest.status_after.reset();
        oldest.text.resize(size);
        std::memcpy(oldest.text.data(), data, static_cast<size_t>(size));
        oldest.level = level;
        entries.push_back(std::move(oldest));
    } else {
        entries.push_back(Entry{QByteArray(data, size), level, std::nullopt});
    }
    return was_idle;
}

bool LogOutbox::push_status(const StatusSnapshot& status) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool was_idle = idle_locked();
    if (pending_.entries.empty())
        pending_.leading_status = status;
    else
        pending_.entries.back().status_after = status;
    return was_idle;
}

LogOutbox::Batch LogOutbox::take(int max_entries, int max_bytes, bool* more) {
    std::lock_guard<std::mutex> lock(mutex_);
    Batch out;
    std::swap(out.leading_status, pending_.leading_status);
    auto& from = pending_.entries;
    size_t n = 0;
    for (qint64 bytes = 0; n < from.size() && n < static_cast<size_t>(max_entries); ++n) {
        bytes += from[n].text.size();
        // The first line goes out whatever its size, or an oversized one would block the queue.
        // With max_bytes 100, lines of 60, 30 and 20 bytes give a batch of two, as the third would
        // make 110.
        if (n > 0 && bytes > max_bytes)
            break;
    }
    out.entries.insert(out.entries.end(), std::make_move_iterator(from.begin()),
                       std::make_move_iterator(from.begin() + static_cast<long>(n)));
    from.erase(from.begin(), from.begin() + static_cast<long>(n));
    *more = !from.empty();
    return out;
}

bool LogOutbox::idle_locked() const {
    return pending_.entries.empty() && !pending_.leading_status;
}
