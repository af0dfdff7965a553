#include "floodline.h"

#include "chainformat.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

char* put(char* p, const char* text) {
    const size_t n = std::strlen(text);
    std::memcpy(p, text, n);
    return p + n;
}

char* put_uint(char* p, uint64_t v, int min_digits = 1) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 || n < min_digits);
    while (n > 0)
        *p++ = digits[--n];
    return p;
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

char* put_hash(char* p, qint64 height) {
    static const char hex[] = "0123456789abcdef";
    std::memset(p, '0', 19); // proof of work shows as leading zeros
    p += 19;
    for (int word = 0; word < 3; ++word) {
        const uint64_t h = mix(static_cast<uint64_t>(height) * 4 + word);
        for (int i = 0; i < 15; ++i)
            *p++ = hex[(h >> (i * 4)) & 0xF];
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

char* put_date(char* p, qint64 secs) {
    int64_t y;
    unsigned m, d;
    civil(secs / 86400, &y, &m, &d);
    const int64_t t = secs % 86400;
    p = put_uint(p, static_cast<uint64_t>(y), 4);
    *p++ = '-';
    p = put_uint(p, m, 2);
    *p++ = '-';
    p = put_uint(p, d, 2);
    *p++ = 'T';
    p = put_uint(p, static_cast<uint64_t>(t / 3600), 2);
    *p++ = ':';
    p = put_uint(p, static_cast<uint64_t>(t / 60 % 60), 2);
    *p++ = ':';
    p = put_uint(p, static_cast<uint64_t>(t % 60), 2);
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
