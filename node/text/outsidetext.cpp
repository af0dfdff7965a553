#include "text/outsidetext.h"

#include <cstdint>
#include <cstring>

namespace {

enum class Kind { Keep, Remove, Escape, Space };

bool is_variation_selector(char32_t cp) {
    return (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xE0100 && cp <= 0xE01EF) ||
           (cp >= 0x180B && cp <= 0x180D) || cp == 0x180F;
}

bool is_hangul_filler(char32_t cp) {
    return cp == 0x115F || cp == 0x1160 || cp == 0x3164 || cp == 0xFFA0;
}

// Marks that draw nothing wherever they stand: the combining grapheme joiner, the Khmer
// inherent vowels and the unassigned code points reserved as ignorable.
bool is_ignorable_mark(char32_t cp) {
    return cp == 0x034F || cp == 0x17B4 || cp == 0x17B5 || cp == 0x2065 ||
           (cp >= 0xFFF0 && cp <= 0xFFF8) || cp == 0xE0000 || (cp >= 0xE0002 && cp <= 0xE001F) ||
           (cp >= 0xE0080 && cp <= 0xE00FF) || (cp >= 0xE01F0 && cp <= 0xE0FFF);
}

// A character of its own glyph that a variation selector may change: beyond ASCII (on
// ASCII a selector changes nothing any font draws, but would split a word or a number).
bool is_selector_base(char32_t cp) {
    if (cp < 0x80 || is_hangul_filler(cp) || cp == 0x2800)
        return false;
    switch (QChar::category(cp)) {
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        return true;
    default:
        return false;
    }
}

bool is_mark(char32_t cp) {
    const QChar::Category c = QChar::category(cp);
    return c == QChar::Mark_NonSpacing || c == QChar::Mark_SpacingCombining ||
           c == QChar::Mark_Enclosing;
}

bool is_letter(char32_t cp) {
    const QChar::Category c = QChar::category(cp);
    return c >= QChar::Letter_Uppercase && c <= QChar::Letter_Other;
}

// A variation selector stays behind a base it can change: the ideographic ones behind a Han
// ideograph, the Mongolian ones behind a Mongolian letter, the others behind any base.
bool selector_applies(char32_t cp, char32_t before) {
    if (cp >= 0xE0100)
        return QChar::script(before) == QChar::Script_Han && is_selector_base(before);
    if (cp < 0xFE00)
        return QChar::script(before) == QChar::Script_Mongolian && is_letter(before);
    return is_selector_base(before);
}

bool is_choseong(char32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115E) || (cp >= 0xA960 && cp <= 0xA97C);
}
bool is_jungseong(char32_t cp) {
    return (cp >= 0x1161 && cp <= 0x11A7) || (cp >= 0xD7B0 && cp <= 0xD7C6);
}

// A letter of a compatibility filler's width, first to last. The halfwidth block has gaps,
// which are escaped: a filler beside one fills nothing, and would not be kept a second time.
bool is_jamo(char32_t cp, char32_t first, char32_t last) {
    return cp >= first && cp <= last && QChar::category(cp) != QChar::Other_NotAssigned;
}

// A Hangul filler stays where it fills a syllable: the initial filler before a vowel, the
// vowel filler after an initial, the compatibility fillers beside a letter of their width.
// Elsewhere it draws as a blank and becomes a space.
bool filler_applies(char32_t cp, char32_t before, char32_t after) {
    switch (cp) {
    case 0x115F:
        return is_jungseong(after);
    case 0x1160:
        return is_choseong(before);
    case 0x3164:
        return (is_jamo(before, 0x3131, 0x318E) && before != 0x3164) ||
               (is_jamo(after, 0x3131, 0x318E) && after != 0x3164);
    default: // U+FFA0
        return is_jamo(before, 0xFFA1, 0xFFDC) || is_jamo(after, 0xFFA1, 0xFFDC);
    }
}

// The code point at i, broken UTF-16 as U+FFFD, and how many units it takes.
char32_t code_point_at(const QChar* s, int n, int i, int* units) {
    *units = 1;
    if (s[i].isHighSurrogate() && i + 1 < n && s[i + 1].isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(s[i], s[i + 1]);
    }
    return s[i].isSurrogate() ? char32_t(QChar::ReplacementCharacter) : char32_t(s[i].unicode());
}

char32_t last_code_point(const QString& text) {
    const int n = text.size();
    if (n == 0)
        return 0;
    if (n >= 2 && text[n - 1].isLowSurrogate() && text[n - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[n - 2], text[n - 1]);
    return text[n - 1].unicode();
}

// before: the last code point of the text shown so far (0 at its start); after: the next
// code point of the text being cleaned (0 at its end).
Kind kind_of(char32_t cp, char32_t before, char32_t after) {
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
    if (QChar::category(cp) == QChar::Other_Format || is_ignorable_mark(cp))
        return Kind::Remove;
    if (is_variation_selector(cp))
        return selector_applies(cp, before) ? Kind::Keep : Kind::Remove;
    if (is_hangul_filler(cp))
        return filler_applies(cp, before, after) ? Kind::Keep : Kind::Space;
    if (cp == 0x2800)
        return Kind::Space;
    // A mark on ASCII, or on nothing, belongs to no letter of its script: most draw nothing
    // there, so "9", a mark and "51000" would draw as one number. What the toolkit's tables do
    // not know may draw nothing too; it has no meaning here yet.
    if ((before < 0x80 && is_mark(cp)) || QChar::category(cp) == QChar::Other_NotAssigned)
        return Kind::Escape;
    return Kind::Keep;
}

// \uXXXX in the first plane, \UXXXXXXXX beyond it.
int escape_size(char32_t cp) {
    return cp > 0xFFFF ? 10 : 6;
}

void append_escape(QString& out, char32_t cp) {
    static const char hex[] = "0123456789ABCDEF";
    out += cp > 0xFFFF ? QLatin1String("\\U") : QLatin1String("\\u");
    for (int shift = cp > 0xFFFF ? 28 : 12; shift >= 0; shift -= 4)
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
        int units = 1;
        const char32_t cp = code_point_at(s, n, i, &units);
        int next_units = 0;
        const char32_t next = i + units < n ? code_point_at(s, n, i + units, &next_units) : 0;
        const Kind kind = kind_of(cp, last_code_point(out), next);
        const int size = kind == Kind::Remove ? 0 : kind == Kind::Escape ? escape_size(cp) : units;
        if (out.size() + size > max_chars) {
            // A filler kept for the letter the cut leaves out fills nothing any more.
            const char32_t last = last_code_point(out);
            if (is_hangul_filler(last) &&
                !filler_applies(last, last_code_point(out.left(out.size() - 1)), 0x2026))
                out[out.size() - 1] = QLatin1Char(' ');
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

QString OutsideText::clean_peer(const QString& text) {
    if (text.size() <= peer_max_chars)
        return clean(text);
    int keep = peer_max_chars;
    // A lone surrogate is no pair: it stays, to show as U+FFFD like any broken text.
    if (text.at(keep - 1).isHighSurrogate() && text.at(keep).isLowSurrogate())
        --keep;
    return clean(text.left(keep) + QChar(0x2026));
}

bool OutsideText::shows_nothing(const QString& text) {
    const QChar* const s = text.constData();
    const int n = text.size();
    for (int i = 0, units = 1; i < n; i += units) {
        const char32_t cp = code_point_at(s, n, i, &units);
        if (cp != '\t' && QChar::category(cp) != QChar::Separator_Space && !draws_nothing(cp) &&
            !is_mark(cp) && !is_hangul_filler(cp) && cp != 0x2800)
            return false;
    }
    return true;
}

bool OutsideText::draws_nothing(char32_t cp) {
    return QChar::category(cp) == QChar::Other_Format || is_ignorable_mark(cp) ||
           is_variation_selector(cp);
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
