#include "node/logclassifier.h"

#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// This runs for every line of a flood, so it reads the line once, avoiding a lowered copy
// and general substring search: each marker is anchored at one of its letters, sixteen bytes
// at a time are tested for any anchor, and a marker is compared in full only at one.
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
};

// The anchors: g and G, y and Y, l and L, u and U, and the colon.
inline bool is_anchor(char c) {
    const char f = static_cast<char>(c | 0x20);
    return f == 'g' || f == 'y' || f == 'l' || f == 'u' || c == ':';
}

// A bit for each of the sixteen bytes at p that is an anchor.
inline unsigned anchors_in(const char* p) {
#if defined(__SSE2__)
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i f = _mm_or_si128(b, _mm_set1_epi8(0x20));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(f, _mm_set1_epi8('g')), _mm_cmpeq_epi8(f, _mm_set1_epi8('y'))),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(f, _mm_set1_epi8('l')),
                                  _mm_cmpeq_epi8(f, _mm_set1_epi8('u'))),
                     _mm_cmpeq_epi8(b, _mm_set1_epi8(':'))));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
#else
    unsigned bits = 0;
    for (int i = 0; i < 16; ++i)
        bits |= is_anchor(p[i]) ? 1u << i : 0u;
    return bits;
#endif
}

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
    bool height_found = false;
    // The test at one anchor, kept inline: it runs at every anchor of every line, and a call
    // costs as much as the test. "height=" and "progress=1.000000" in the line's own case,
    // the first "height=" with a digit behind it counting, as the expression height=(\d+)
    // finds it; the other markers in any case.
    auto test = [&](const char* a) __attribute__((always_inline)) {
        switch (*a) {
        case 'g':
            if (!height_found && t.at(a, 3, "height=", false)) {
                const int64_t v = digits_at(a + 4, t.end, open_end);
                if (v != -2) {
                    height_found = true;
                    r.height = v;
                }
            }
            synced = synced || t.at(a, 3, "progress=1.000000", false);
            [[fallthrough]];
        case 'G':
            syncing = syncing || t.at(a, 7, "catching up", true);
            break;
        case 'y':
        case 'Y':
            synced = synced || t.at(a, 1, "synced", true);
            syncing = syncing || t.at(a, 1, "synchronizing", true);
            break;
        case 'u':
        case 'U':
            synced = synced || t.at(a, 0, "up to date", true);
            break;
        case ':':
            r.warning = r.warning || t.at(a, 5, "error:", true);
            break;
        case 'l':
        case 'L':
            r.warning = r.warning || t.at(a, 3, "failed", true);
            break;
        default:
            break;
        }
    };
    for (const char* p = line; p < t.end; p += 16) {
        unsigned bits = 0;
        if (t.end - p >= 16) {
            bits = anchors_in(p);
        } else {
            for (int i = 0; p + i < t.end; ++i)
                bits |= is_anchor(p[i]) ? 1u << i : 0u;
        }
        for (; bits != 0; bits &= bits - 1)
            test(p + __builtin_ctz(bits));
    }

    r.sync = synced ? Sync::Synced : syncing ? Sync::Syncing : Sync::Unchanged;
    return r;
}
