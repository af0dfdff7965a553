/*
 * Buffers log lines and statuses between the reader and the GUI thread. The Writer gathers lines
 * in its own ring without locking, and commit replays them in order into pending_ under the mutex;
 * the outbox's own push_line and push_status go there directly. A status hangs on the line before
 * it, or becomes the leading status when no line precedes it, so take hands both over in order.
 */
#include "pipe/logoutbox.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>

LogOutbox::Writer::Writer(LogOutbox& box) : box_(box), ring_(capacity) {}

void LogOutbox::Writer::lend(const char* data, std::size_t size) {
    lent_begin_ = data;
    lent_end_ = data + size;
}

// The ring's slot i places after the oldest; no division, once per line.
LogOutbox::Writer::Line& LogOutbox::Writer::slot(int i) {
    // Both first_ and i stay below capacity, so one subtraction is enough: first_ = capacity - 1
    // and i = 2 give slot 1.
    const int at = first_ + i;
    return ring_[static_cast<size_t>(at < capacity ? at : at - capacity)];
}

void LogOutbox::Writer::push_line(const char* data, int size, LogLevel level) {
    Line* line;
    if (count_ == capacity) {
        // The oldest can no longer be taken: only its status lives on.
        line = &ring_[static_cast<size_t>(first_)];
        if (line->status_after)
            leading_ = line->status_after;
        // Moving first_ on makes the slot just freed the newest one.
        first_ = first_ + 1 < capacity ? first_ + 1 : 0;
    } else {
        line = &slot(count_++);
    }
    line->level = level;
    // Slots are reused after a commit too, so an earlier line's status may still sit here.
    line->status_after.reset();
    line->size = size;
    // The built-in <= is unspecified for pointers into unrelated buffers; std::less_equal orders
    // them all.
    const std::less_equal<const char*> before;
    if (lent_begin_ != nullptr && before(lent_begin_, data) && before(data + size, lent_end_)) {
        line->data = data;
    } else {
        line->copy.resize(size);
        std::memcpy(line->copy.data(), data, static_cast<size_t>(size));
        line->data = line->copy.constData();
    }
}

void LogOutbox::Writer::push_status(const StatusSnapshot& status) {
    if (count_ == 0)
        leading_ = status;
    else
        slot(count_ - 1).status_after = status;
}

bool LogOutbox::Writer::commit() {
    // Dropped even when nothing is handed over, since the lent bytes may change after this call.
    lent_begin_ = lent_end_ = nullptr;
    if (count_ == 0 && !leading_)
        return false;
    std::lock_guard<std::mutex> lock(box_.mutex_);
    const bool was_idle = box_.idle_locked();
    // Goes first because it is older than the lines below; it lands on the last entry still
    // waiting, if any.
    if (leading_)
        box_.push_status_locked(*leading_);
    leading_.reset();
    for (int i = 0; i < count_; ++i) {
        Line& line = slot(i);
        box_.push_line_locked(line.data, line.size, line.level);
        if (line.status_after)
            box_.push_status_locked(*line.status_after);
    }
    first_ = count_ = 0;
    return was_idle;
}

bool LogOutbox::push_line(const char* data, int size, LogLevel level) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool was_idle = idle_locked();
    push_line_locked(data, size, level);
    return was_idle;
}

bool LogOutbox::push_status(const StatusSnapshot& status) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool was_idle = idle_locked();
    push_status_locked(status);
    return was_idle;
}

void LogOutbox::push_line_locked(const char* data, int size, LogLevel level) {
    auto& entries = pending_.entries;
    if (static_cast<int>(entries.size()) >= capacity) {
        // Reuse the oldest entry's buffer: no allocation per line once the outbox is full.
        Entry oldest = std::move(entries.front());
        entries.pop_front();
        if (oldest.status_after)
            pending_.leading_status = std::move(oldest.status_after);
        // A moved-from optional still holds a value, so the reused entry would otherwise carry a
        // status.
        oldest.status_after.reset();
        oldest.text.resize(size);
        std::memcpy(oldest.text.data(), data, static_cast<size_t>(size));
        oldest.level = level;
        entries.push_back(std::move(oldest));
    } else {
        entries.push_back(Entry{QByteArray(data, size), level, std::nullopt});
    }
}

void LogOutbox::push_status_locked(const StatusSnapshot& status) {
    if (pending_.entries.empty())
        pending_.leading_status = status;
    else
        pending_.entries.back().status_after = status;
}

LogOutbox::Batch LogOutbox::take(int max_entries, int max_bytes, bool* more) {
    std::lock_guard<std::mutex> lock(mutex_);
    Batch out;
    std::swap(out.leading_status, pending_.leading_status);
    auto& from = pending_.entries;
    size_t n = 0;
    // The first entry goes out whatever its size, or one over-long line would block the rest. With
    // max_bytes 100, texts of 60 and 50 bytes give a batch of one, as 110 is too much.
    for (qint64 bytes = 0; n < from.size() && n < static_cast<size_t>(max_entries); ++n) {
        bytes += from[n].text.size();
        if (n > 0 && bytes > max_bytes)
            break;
    }
    out.entries.insert(out.entries.end(), std::make_move_iterator(from.begin()),
                       std::make_move_iterator(from.begin() + static_cast<long>(n)));
    from.erase(from.begin(), from.begin() + static_cast<long>(n));
    *more = !from.empty();
    return out;
}

// The caller holds mutex_ and asks before it pushes; a leading status alone counts as waiting.
bool LogOutbox::idle_locked() const {
    return pending_.entries.empty() && !pending_.leading_status;
}
