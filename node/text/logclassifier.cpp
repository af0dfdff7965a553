#include "text/logclassifier.h"

#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// This runs for every line of a flood, so it reads the line once, avoiding a lowered copy
// and general substring search. Each marker holds a pair of adjacent bytes that ordinary log
// text seldom does (ht, s=, tc, yn, p and a space, r:, il); sixteen positions at a time are
// tested for any pair, and a marker is compared in full only where one stands. A single
// anchor letter was cheaper to test but met letters common in every line.
namespace {

inline char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

struct Text {
    const char* begin;
    const char* end;

    // word (in lower case) stands back bytes before pair, in any case or in exactly this one.
    template <size_t N>
    bool at(const char* pair, size_t back, const char (&word)[N], bool any_case) const {
        if (static_cast<size_t>(pair - begin) < back)
            return false;
        const char* p = pair - back;
        if (static_cast<size_t>(end - p) < N - 1)
            return false;
        for (size_t i = 0; i < N - 1; ++i)
            if ((any_case ? lower(p[i]) : p[i]) != word[i])
                return false;
        return true;
    }
};

// Whether a and b begin a pair. "height=" and "progress=1.000000" count in their own case
// only, so their pairs do; a space and a colon have no case.
inline bool is_pair(char a, char b) {
    const char la = lower(a);
    const char lb = lower(b);
    return (a == 'h' && b == 't') || (a == 's' && b == '=') || (la == 't' && lb == 'c') ||
           (la == 'y' && lb == 'n') || (la == 'p' && b == ' ') || (la == 'r' && b == ':') ||
           (la == 'i' && lb == 'l');
}

#if defined(__SSE2__)
inline __m128i both(__m128i a, char x, __m128i b, char y) {
    return _mm_and_si128(_mm_cmpeq_epi8(a, _mm_set1_epi8(x)), _mm_cmpeq_epi8(b, _mm_set1_epi8(y)));
}

// A bit for each of the sixteen positions at p where a pair begins; reads seventeen bytes.
// Setting the 0x20 bit lowers a letter; what else it maps onto a letter is ruled out by the
// full comparison.
inline unsigned pairs_in(const char* p) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i la = _mm_or_si128(a, _mm_set1_epi8(0x20));
    const __m128i lb = _mm_or_si128(b, _mm_set1_epi8(0x20));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_or_si128(both(a, 'h', b, 't'), both(a, 's', b, '=')),
                                  _mm_or_si128(both(la, 't', lb, 'c'), both(la, 'y', lb, 'n'))),
                     _mm_or_si128(_mm_or_si128(both(la, 'p', b, ' '), both(la, 'r', b, ':')),
                                  both(la, 'i', lb, 'l')));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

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
    // The test at one pair, kept inline. "height=" and "progress=1.000000" in the line's own
    // case, the first "height=" with a digit behind it counting, as the expression
    // height=(\d+) finds it; the other markers in any case.
    auto test = [&](const char* a) __attribute__((always_inline)) {
        switch (lower(*a)) {
        case 'h':
            if (!height_found && t.at(a, 4, "height=", false)) {
                const int64_t v = digits_at(a + 3, t.end, open_end);
                if (v != -2) {
                    height_found = true;
                    r.height = v;
                }
            }
            break;
        case 's':
            synced = synced || t.at(a, 7, "progress=1.000000", false);
            break;
        case 't':
            syncing = syncing || t.at(a, 2, "catching up", true);
            break;
        case 'y':
            synced = synced || t.at(a, 1, "synced", true);
            syncing = syncing || t.at(a, 1, "synchronizing", true);
            break;
        case 'p':
            synced = synced || t.at(a, 1, "up to date", true);
            break;
        case 'r':
            r.warning = r.warning || t.at(a, 4, "error:", true);
            break;
        case 'i':
            r.warning = r.warning || t.at(a, 2, "failed", true);
            break;
        default:
            break;
        }
    };
#if defined(__SSE2__)
    const char* p = line;
    for (; t.end - p > 16; p += 16)
        for (unsigned bits = pairs_in(p); bits != 0; bits &= bits - 1)
            test(p + __builtin_ctz(bits));
    // The rest, the last byte of which begins no pair: in one more test of the seventeen bytes
    // before the end, past what was tested already, or of a short line's copy.
    const int rest = static_cast<int>(t.end - p);
    unsigned bits = 0;
    if (size > 16) {
        p = t.end - 17;
        bits = pairs_in(p) >> (17 - rest) << (17 - rest);
    } else if (size > 1) {
        char copy[17] = {};
        std::memcpy(copy, line, static_cast<size_t>(size));
        bits = pairs_in(copy) & ((1u << (size - 1)) - 1);
    }
    for (; bits != 0; bits &= bits - 1)
        test(p + __builtin_ctz(bits));
#else
    for (const char* p = line; t.end - p > 1; ++p)
        if (is_pair(p[0], p[1]))
            test(p);
#endif

    r.sync = synced ? Sync::Synced : syncing ? Sync::Syncing : Sync::Unchanged;
    return r;
}
