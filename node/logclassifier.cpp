#include "node/logclassifier.h"

#include <cstring>
#include <limits>

// This runs for every line of a flood, so it avoids a lowered copy and general substring
// search: each marker is found through one letter of it that memchr finds fast, and only
// there compared in full.
namespace {

inline char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

struct Text {
    const char* begin;
    const char* end;

    // word (in lower case) stands back bytes before anchor, in any case or in exactly this one.
    template <size_t N>
    bool at(const char* anchor, size_t back, const char (&word)[N], bool any_case) const {
        if (static_cast<size_t>(anchor - begin) < back)
            return false;
        const char* p = anchor - back;
        if (static_cast<size_t>(end - p) < N - 1)
            return false;
        for (size_t i = 0; i < N - 1; ++i)
            if ((any_case ? lower(p[i]) : p[i]) != word[i])
                return false;
        return true;
    }

    // Calls f(position) for every occurrence of byte c.
    template <class F> void each(char c, F&& f) const {
        for (const char* p = begin;
             (p = static_cast<const char*>(std::memchr(p, c, static_cast<size_t>(end - p)))) !=
             nullptr;
             ++p)
            f(p);
    }
    template <class F> void each_any_case(char c, F&& f) const {
        each(c, f);
        each(static_cast<char>(c - 32), f);
    }
};

// The digits after "height=" as a number; -2 when there is no digit, -1 beyond 32 bits or
// when the digits reach an open end.
int64_t digits_at(const char* p, const char* end, bool open_end) {
    if (p == end || *p < '0' || *p > '9')
        return -2;
    int64_t value = 0;
    bool too_big = false;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        if (too_big)
            continue;
        value = value * 10 + (*p - '0');
        too_big = value > std::numeric_limits<int32_t>::max();
    }
    return too_big || (open_end && p == end) ? -1 : value;
}

} // namespace

LogClassifier::Result LogClassifier::classify(const char* line, int size, bool open_end) {
    Result r;
    const Text t{line, line + size};
    bool synced = false;
    bool syncing = false;

    // 'g': "height=" and "progress=1.000000" in the line's own case, the first "height="
    // with a digit behind it counting, as the expression height=(\d+) finds it.
    bool height_found = false;
    t.each('g', [&](const char* g) {
        if (!height_found && t.at(g, 3, "height=", false)) {
            const int64_t v = digits_at(g + 4, t.end, open_end);
            if (v != -2) {
                height_found = true;
                r.height = v;
            }
        }
        synced = synced || t.at(g, 3, "progress=1.000000", false);
    });
    t.each_any_case('y', [&](const char* y) {
        synced = synced || t.at(y, 1, "synced", true);
        syncing = syncing || t.at(y, 1, "synchronizing", true);
    });
    t.each(' ', [&](const char* s) { synced = synced || t.at(s, 2, "up to date", true); });
    t.each_any_case('g',
                    [&](const char* g) { syncing = syncing || t.at(g, 7, "catching up", true); });
    t.each(':', [&](const char* c) { r.warning = r.warning || t.at(c, 5, "error:", true); });
    t.each_any_case('l',
                    [&](const char* l) { r.warning = r.warning || t.at(l, 3, "failed", true); });

    r.sync = synced ? Sync::Synced : syncing ? Sync::Syncing : Sync::Unchanged;
    return r;
}
