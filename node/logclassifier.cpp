#include "node/logclassifier.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

// glibc's memmem scans in wide steps; this runs for every line of a flood.
template <size_t N> const char* find(const char* text, size_t size, const char (&word)[N]) {
    return static_cast<const char*>(memmem(text, size, word, N - 1));
}

// The first "height=" followed by at least one digit, as the expression height=(\d+) finds it.
int64_t find_height(const char* line, size_t size) {
    const char* const end = line + size;
    for (const char* p = find(line, size, "height="); p != nullptr;
         p = find(p + 1, static_cast<size_t>(end - p - 1), "height=")) {
        const char* d = p + 7;
        if (d == end || *d < '0' || *d > '9')
            continue;
        int64_t value = 0;
        bool too_big = false;
        for (; d < end && *d >= '0' && *d <= '9'; ++d) {
            if (too_big)
                continue;
            value = value * 10 + (*d - '0');
            too_big = value > std::numeric_limits<int32_t>::max();
        }
        return too_big ? -1 : value;
    }
    return -1;
}

// ASCII letters to lower case, eight bytes at a time; other bytes, UTF-8 included, unchanged.
void lower_ascii(const char* in, size_t n, char* out) {
    constexpr uint64_t ones = 0x0101010101010101ULL;
    constexpr uint64_t high = 0x8080808080808080ULL;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x;
        std::memcpy(&x, in + i, 8);
        const uint64_t seven = x & ~high;
        const uint64_t from_a = seven + (0x80 - 'A') * ones; // high bit: >= 'A'
        const uint64_t past_z = seven + (0x7F - 'Z') * ones; // high bit: > 'Z'
        const uint64_t upper = (from_a ^ past_z) & ~x & high;
        x |= upper >> 2;
        std::memcpy(out + i, &x, 8);
    }
    for (; i < n; ++i) {
        const char c = in[i];
        out[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
}

} // namespace

LogClassifier::Result LogClassifier::classify(const char* line, int size) {
    Result r;
    const auto n = static_cast<size_t>(size);
    r.height = find_height(line, n);

    thread_local std::string lowered;
    lowered.resize(n);
    lower_ascii(line, n, &lowered[0]);
    const char* const low = lowered.data();
    const char* const end = low + n;

    bool synced =
        find(line, n, "progress=1.000000") != nullptr || find(low, n, "up to date") != nullptr;
    bool syncing = find(low, n, "catching up") != nullptr;
    for (const char* p = find(low, n, "sync"); p != nullptr && !synced;
         p = find(p + 1, static_cast<size_t>(end - p - 1), "sync")) {
        const size_t left = static_cast<size_t>(end - p);
        synced = left >= 6 && std::memcmp(p, "synced", 6) == 0;
        syncing = syncing || (left >= 13 && std::memcmp(p, "synchronizing", 13) == 0);
    }
    r.sync = synced ? Sync::Synced : syncing ? Sync::Syncing : Sync::Unchanged;
    r.warning = find(low, n, "error:") != nullptr || find(low, n, "failed") != nullptr;
    return r;
}
