#include "node/outsidetext.h"

#include <cstdint>
#include <cstring>

namespace {

enum class Kind { Keep, Remove, Escape, Space };

Kind kind_of(char32_t cp) {
    if (cp == '\t')
        return Kind::Space;
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))
        return Kind::Escape;
    if (cp < 0xA0)
        return Kind::Keep;
    // Qt's text document ends a line or a paragraph at the separators and at its own frame
    // marks U+FDD0 and U+FDD1, and draws the object replacement character as nothing.
    if (cp == QChar::LineSeparator || cp == QChar::ParagraphSeparator ||
        cp == QChar::ObjectReplacementCharacter || (cp >= 0xFDD0 && cp <= 0xFDEF) || cp == 0xFFFE ||
        cp == 0xFFFF)
        return Kind::Escape;
    return QChar::category(cp) == QChar::Other_Format ? Kind::Remove : Kind::Keep;
}

constexpr int kEscapeSize = 6; // \uXXXX: every escaped character lies in the first plane

void append_escape(QString& out, char32_t cp) {
    static const char hex[] = "0123456789ABCDEF";
    out += QLatin1String("\\u");
    for (int shift = 12; shift >= 0; shift -= 4)
        out += QLatin1Char(hex[(cp >> shift) & 0xF]);
}

bool is_digit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// A run of digits longer than this is no height the log could set (those have 32 bits),
// leading zeros aside.
constexpr int kLongestNumber = 20;

// Ends cut text. A number the cut runs through is dropped whole, so nothing that reads the
// text takes its first digits for the number. The number begins at number_from at the
// earliest: the digits of an escape before it are none of it.
void end_cut(QString& out, bool digit_follows, int number_from) {
    if (digit_follows) {
        int run = 0;
        while (run <= kLongestNumber && out.size() - 1 - run >= number_from &&
               is_digit(out[out.size() - 1 - run]))
            ++run;
        if (run <= kLongestNumber)
            out.chop(run);
    }
    out += QChar(0x2026);
}

} // namespace

QString OutsideText::clean(const QString& text) {
    const QChar* const s = text.constData();
    const int n = text.size();
    int i = 0;
    while (i < n && i < max_chars && s[i].unicode() >= 0x20 && s[i].unicode() < 0x7F)
        ++i;
    if (i == n)
        return text;

    QString out;
    out.reserve(qMin(n, max_chars) + 1);
    out.append(s, i);
    int after_escape = 0;
    for (; i < n; ++i) {
        char32_t cp = s[i].unicode();
        int units = 1;
        if (s[i].isHighSurrogate() && i + 1 < n && s[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(s[i], s[i + 1]);
            units = 2;
        } else if (s[i].isSurrogate()) {
            cp = QChar::ReplacementCharacter;
        }
        const Kind kind = kind_of(cp);
        const int size = kind == Kind::Remove ? 0 : kind == Kind::Escape ? kEscapeSize : units;
        if (out.size() + size > max_chars) {
            end_cut(out, units == 1 && is_digit(QChar(static_cast<ushort>(cp))), after_escape);
            break;
        }
        switch (kind) {
        case Kind::Keep:
            if (units == 2)
                out.append(s + i, 2);
            else
                out += QChar(static_cast<ushort>(cp));
            break;
        case Kind::Space:
            out += QLatin1Char(' ');
            break;
        case Kind::Escape:
            append_escape(out, cp);
            after_escape = out.size();
            break;
        case Kind::Remove:
            break;
        }
        i += units - 1;
    }
    return out;
}

// Sixteen bytes at a time, in the compiler's vector types, the last sixteen overlapping the
// ones before: a byte is clean when, less 0x20, it stays below 0x5F.
bool OutsideText::is_clean(const char* data, int size) {
    if (size > max_chars)
        return false;
    if (size < 16) {
        for (int i = 0; i < size; ++i) {
            const auto c = static_cast<unsigned char>(data[i]);
            if (c < 0x20 || c >= 0x7F)
                return false;
        }
        return true;
    }
    typedef unsigned char Bytes __attribute__((vector_size(16)));
    Bytes bad = {};
    auto test = [&bad](const char* p) {
        Bytes b;
        std::memcpy(&b, p, sizeof b);
        bad |= reinterpret_cast<Bytes>(static_cast<Bytes>(b - 0x20) >= 0x5F);
    };
    for (int i = 0; i + 16 <= size; i += 16)
        test(data + i);
    test(data + size - 16);
    uint64_t halves[2];
    std::memcpy(halves, &bad, sizeof halves);
    return (halves[0] | halves[1]) == 0;
}
