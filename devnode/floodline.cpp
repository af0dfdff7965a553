#include "floodline.h"

#include "chainformat.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The literal's bytes without its terminator, copied at a size known when compiling.
template <size_t N> char* put(char* p, const char (&text)[N]) {
    std::memcpy(p, text, N - 1);
    return p + N - 1;
}

// "00" to "99": two digits per step halves the divisions.
struct DigitPairs {
    char pairs[200];
    constexpr DigitPairs() : pairs() {
        for (int i = 0; i < 100; ++i) {
            pairs[2 * i] = static_cast<char>('0' + i / 10);
            pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr DigitPairs digit_pairs;

constexpr uint64_t powers_of_ten[20] = {1ULL,
                                        10ULL,
                                        100ULL,
                                        1000ULL,
                                        10000ULL,
                                        100000ULL,
                                        1000000ULL,
                                        10000000ULL,
                                        100000000ULL,
                                        1000000000ULL,
                                        10000000000ULL,
                                        100000000000ULL,
                                        1000000000000ULL,
                                        10000000000000ULL,
                                        100000000000000ULL,
                                        1000000000000000ULL,
                                        10000000000000000ULL,
                                        100000000000000000ULL,
                                        1000000000000000000ULL,
                                        10000000000000000000ULL};

// From the bit length: 1233 / 4096 is just above log10(2), so the guess is off by at most
// one. Zero has one digit, as one has.
int digit_count(uint64_t v) {
    v |= 1;
    const int bits = 64 - __builtin_clzll(v);
    const int guess = (bits * 1233) >> 12;
    return guess + (v >= powers_of_ten[guess] ? 1 : 0);
}

// Digits are made from the right, two at a time, straight into place.
char* put_uint(char* p, uint64_t v, int min_digits = 1) {
    const int count = std::max(digit_count(v), min_digits);
    char* at = p + count;
    while (v >= 100) {
        at -= 2;
        std::memcpy(at, digit_pairs.pairs + 2 * (v % 100), 2);
        v /= 100;
    }
    if (v >= 10) {
        at -= 2;
        std::memcpy(at, digit_pairs.pairs + 2 * v, 2);
    } else {
        *--at = static_cast<char>('0' + v);
    }
    while (at > p)
        *--at = '0';
    return p + count;
}

char* put_fixed(char* p, double v, int decimals) {
    uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const auto scaled = static_cast<uint64_t>(std::llround(v * static_cast<double>(scale)));
    p = put_uint(p, scaled / scale);
    *p++ = '.';
    return put_uint(p, scaled % scale, decimals);
}

uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// Eight hex digits of v, lowest nibble first, written as one 8-byte word: each nibble is
// spread to a byte of its own and turned into its digit with no table and no branch.
char* put_hex8(char* p, uint32_t v) {
    uint64_t x = v;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFULL;
    x = (x | (x << 8)) & 0x00FF00FF00FF00FFULL;
    x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0FULL;
    const uint64_t letters = ((x + 0x0606060606060606ULL) >> 4) & 0x0101010101010101ULL;
    x += 0x3030303030303030ULL + letters * ('a' - '0' - 10);
    x = qToLittleEndian(x); // the lowest nibble's digit comes first
    std::memcpy(p, &x, 8);
    return p + 8;
}

// Writes one byte past its 45 digits, which the next text overwrites.
char* put_hash(char* p, qint64 height) {
    std::memset(p, '0', 19); // proof of work shows as leading zeros
    p += 19;
    for (int word = 0; word < 3; ++word) {
        const uint64_t h = mix(static_cast<uint64_t>(height) * 4 + word);
        put_hex8(p, static_cast<uint32_t>(h));
        put_hex8(p + 8, static_cast<uint32_t>(h >> 32) & 0x0FFFFFFF);
        p += 15;
    }
    return p;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil(int64_t days, int64_t* y, unsigned* m, unsigned* d) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

char* put2(char* p, unsigned v) {
    std::memcpy(p, digit_pairs.pairs + 2 * v, 2);
    return p + 2;
}

char* put_date(char* p, qint64 secs) {
    int64_t y;
    unsigned m, d;
    civil(secs / 86400, &y, &m, &d);
    const auto t = static_cast<unsigned>(secs % 86400);
    p = put_uint(p, static_cast<uint64_t>(y), 4);
    *p++ = '-';
    p = put2(p, m);
    *p++ = '-';
    p = put2(p, d);
    *p++ = 'T';
    p = put2(p, t / 3600);
    *p++ = ':';
    p = put2(p, t / 60 % 60);
    *p++ = ':';
    p = put2(p, t % 60);
    *p++ = 'Z';
    return p;
}

} // namespace
int FloodLine::write(qint64 height, qint64 headers, char* out) {
    const qint64 slot = height % 1000;
    char* p = put(out, "UpdateTip: new best=");
    p = put_hash(p, height);
    p = put(p, " height=");
    p = put_uint(p, static_cast<uint64_t>(height));
    p = put(p, " version=0x20000000 log2_work=");
    p = put_fixed(p, ChainFormat::log2_work(height), 6);
    p = put(p, " tx=");
    p = put_uint(p, static_cast<uint64_t>(ChainFormat::tx_count(height)));
    p = put(p, " date='");
    p = put_date(p, ChainFormat::block_time(height));
    p = put(p, "' progress=");
    p = put_fixed(p, ChainFormat::progress(height, headers), 6);
    p = put(p, " cache=");
    p = put_fixed(p, 10.0 + static_cast<double>(slot) * 0.1, 1);
    p = put(p, "MiB(");
    p = put_uint(p, static_cast<uint64_t>(50000 + slot * 650));
    p = put(p, "txo)\n");
    return static_cast<int>(p - out);
}
