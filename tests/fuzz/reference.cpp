#include "reference.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <climits>
#include <cmath>

namespace reference {

namespace {

// The code point at i of UTF-16 text, a broken surrogate as U+FFFD, and how many units it
// takes.
char32_t code_point(const QString& s, int i, int* units) {
    const QChar* const d = s.constData();
    const QChar c = d[i];
    *units = 1;
    if (c.isHighSurrogate() && i + 1 < s.size() && d[i + 1].isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, d[i + 1]);
    }
    return c.isSurrogate() ? char32_t(QChar::ReplacementCharacter) : char32_t(c.unicode());
}

// The last code point before end.
char32_t code_point_before(const QString& s, int end, int* units) {
    const QChar* const d = s.constData();
    if (end >= 2 && d[end - 1].isLowSurrogate() && d[end - 2].isHighSurrogate())
        return code_point(s, end - 2, units);
    return code_point(s, end - 1, units);
}

bool is_format(char32_t cp) {
    return QChar::category(cp) == QChar::Other_Format;
}

bool is_escaped(char32_t cp) {
    if (cp == '\t')
        return false;
    const QChar::Category c = QChar::category(cp);
    return c == QChar::Other_Control || c == QChar::Separator_Line ||
           c == QChar::Separator_Paragraph || cp == 0xFFFC || (cp >= 0xFDD0 && cp <= 0xFDEF) ||
           cp == 0xFFFE || cp == 0xFFFF;
}

bool is_ascii_digit(char32_t cp) {
    return cp >= '0' && cp <= '9';
}

bool in(char32_t cp, char32_t first, char32_t last) {
    return cp >= first && cp <= last;
}

// Marks beyond Cf that draw nothing in any place: the grapheme joiner, the Khmer inherent
// vowels, and the default-ignorable code points that are unassigned.
bool is_invisible_mark(char32_t cp) {
    return cp == 0x034F || in(cp, 0x17B4, 0x17B5) ||
           (QChar::category(cp) == QChar::Other_NotAssigned &&
            (cp == 0x2065 || in(cp, 0xFFF0, 0xFFF8) || in(cp, 0xE0000, 0xE0FFF)));
}

bool is_mark(char32_t cp) {
    return QChar::isMark(cp);
}

bool is_selector(char32_t cp) {
    return in(cp, 0xFE00, 0xFE0F) || in(cp, 0xE0100, 0xE01EF) || in(cp, 0x180B, 0x180D) ||
           cp == 0x180F;
}

bool is_filler(char32_t cp) {
    return cp == 0x115F || cp == 0x1160 || cp == 0x3164 || cp == 0xFFA0;
}

// A character a variation selector can change: outside ASCII, drawn with a glyph of its
// own, and not itself one of the blanks shown as spaces.
bool takes_selector(char32_t selector, char32_t base) {
    if (base < 0x80 || is_filler(base) || base == 0x2800)
        return false;
    const bool glyph =
        QChar::isLetterOrNumber(base) || QChar::isPunct(base) || QChar::isSymbol(base);
    if (in(selector, 0xE0100, 0xE01EF))
        return glyph && QChar::script(base) == QChar::Script_Han;
    if (selector < 0xFE00)
        return QChar::isLetter(base) && QChar::script(base) == QChar::Script_Mongolian;
    return glyph;
}

// Whether a Hangul filler fills part of a syllable with its neighbours.
bool fills_syllable(char32_t filler, char32_t before, char32_t after) {
    if (filler == 0x115F)
        return in(after, 0x1161, 0x11A7) || in(after, 0xD7B0, 0xD7C6);
    if (filler == 0x1160)
        return in(before, 0x1100, 0x115E) || in(before, 0xA960, 0xA97C);
    const char32_t first = filler == 0x3164 ? 0x3131 : 0xFFA1;
    const char32_t last = filler == 0x3164 ? 0x318E : 0xFFDC;
    // A letter only: the gaps in the halfwidth block are escaped, and fill nothing.
    const auto letter = [&](char32_t cp) {
        return in(cp, first, last) && cp != filler &&
               QChar::category(cp) != QChar::Other_NotAssigned;
    };
    return letter(before) || letter(after);
}

// What one code point becomes in shown text: before is the last code point shown so far,
// after the next one of the text (0 for none).
QString shown_as(char32_t cp, char32_t before, char32_t after) {
    if (cp == '\t' || cp == 0x2800 || (is_filler(cp) && !fills_syllable(cp, before, after)))
        return QStringLiteral(" ");
    const QString escape = cp > 0xFFFF ? QString::asprintf("\\U%08X", static_cast<unsigned>(cp))
                                       : QString::asprintf("\\u%04X", static_cast<unsigned>(cp));
    if (is_escaped(cp))
        return escape;
    if (is_format(cp) || is_invisible_mark(cp) || (is_selector(cp) && !takes_selector(cp, before)))
        return QString();
    // A mark that would sit on ASCII or on nothing, and what Qt's tables do not know.
    if ((is_mark(cp) && !is_selector(cp) && before < 0x80) ||
        QChar::category(cp) == QChar::Other_NotAssigned)
        return escape;
    return QString::fromUcs4(&cp, 1);
}

// Draws nothing of its own: what a peer's host may not be made of alone.
bool blank(char32_t cp) {
    return cp == '\t' || QChar::category(cp) == QChar::Separator_Space || is_format(cp) ||
           is_invisible_mark(cp) || is_selector(cp) || is_mark(cp) || is_filler(cp) || cp == 0x2800;
}

bool shows_nothing(const QString& text) {
    for (int i = 0, units = 0; i < text.size(); i += units)
        if (!blank(code_point(text, i, &units)))
            return false;
    return true;
}

// Draws nothing: what the trimming looks through at a cut.
bool draws_nothing(char32_t cp) {
    return is_format(cp) || is_invisible_mark(cp) || is_selector(cp);
}

int utf8_length(unsigned char lead) {
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// The longest prefix of at most max_line bytes that does not end inside a character: back
// over at most three continuation bytes to the lead byte, and if that character would run
// past the limit, cut before it.
int cut_at(const QByteArray& bytes) {
    const char* const line = bytes.constData();
    int lead = max_line - 1;
    int continuations = 0;
    while (continuations < 3 && lead >= 0 &&
           (static_cast<unsigned char>(line[lead]) & 0xC0) == 0x80) {
        --lead;
        ++continuations;
    }
    if (lead < 0)
        return max_line;
    return lead + utf8_length(static_cast<unsigned char>(line[lead])) > max_line ? lead : max_line;
}

bool is_falsy(const QJsonValue& v) {
    if (v.isNull())
        return true;
    if (v.isBool())
        return v.toBool() == false;
    if (v.isDouble())
        return v.toDouble() == 0;
    if (v.isString())
        return v.toString().isEmpty();
    if (v.isArray())
        return v.toArray().isEmpty();
    if (v.isObject())
        return v.toObject().isEmpty();
    return false;
}

// "[host]:port" -> host, "host:port" -> host; a bare IPv6 address, or one without a port,
// is all host.
QString host_of(const QString& addr) {
    static const QRegularExpression bracketed(QStringLiteral("^\\[([^\\]]*)\\]"));
    const QRegularExpressionMatch m = bracketed.match(addr);
    if (m.hasMatch())
        return m.captured(1);
    if (addr.startsWith(QLatin1Char('[')))
        return addr;
    const QStringList parts = addr.split(QLatin1Char(':'));
    return parts.size() == 2 ? parts[0] : addr;
}

QString version_of(QString subver) {
    while (subver.startsWith(QLatin1Char('/')))
        subver.remove(0, 1);
    while (subver.endsWith(QLatin1Char('/')))
        subver.chop(1);
    return subver.section(QLatin1Char('/'), 0, 0);
}

// At most peer_max_chars characters of a peer's string, and "…" when it was longer; a
// character outside the BMP is kept whole or not at all.
QString bounded(const QString& text) {
    if (text.size() <= peer_max_chars)
        return text;
    int kept = 0;
    for (int units = 0; kept < text.size(); kept += units) {
        code_point(text, kept, &units);
        if (kept + units > peer_max_chars)
            break;
    }
    return text.left(kept) + QChar(0x2026);
}

bool is_local(const QString& host) {
    return host.isEmpty() || host.startsWith(QLatin1String("127.0.0.1")) ||
           host == QLatin1String("::1");
}

} // namespace

QString clean(const QString& text) {
    QVector<char32_t> cps;
    for (int i = 0, units = 0; i < text.size(); i += units)
        cps.append(code_point(text, i, &units));
    // What each code point becomes, in order; what draws nothing becomes nothing.
    QVector<QString> parts;
    int total = 0;
    char32_t shown_last = 0;
    for (int i = 0; i < cps.size() && total <= max_chars + 16; ++i) {
        const QString part = shown_as(cps[i], shown_last, i + 1 < cps.size() ? cps[i + 1] : 0);
        if (part.isEmpty())
            continue; // takes no room
        parts.append(part);
        total += part.size();
        int units = 0;
        shown_last = code_point_before(part, part.size(), &units);
    }
    QString out;
    if (total <= max_chars) {
        for (const QString& part : parts)
            out += part;
        return out;
    }
    int kept = 0;
    while (out.size() + parts[kept].size() <= max_chars)
        out += parts[kept++];
    // A filler kept for what the cut leaves out, as if "…" followed it.
    if (kept > 0 && parts[kept - 1].size() == 1 && is_filler(parts[kept - 1][0].unicode())) {
        int units = 0;
        const char32_t before =
            kept > 1 ? code_point_before(parts[kept - 2], parts[kept - 2].size(), &units) : 0;
        if (!fills_syllable(parts[kept - 1][0].unicode(), before, 0x2026))
            out[out.size() - 1] = QLatin1Char(' ');
    }
    // The first part that did not fit is a digit: the number it belongs to goes whole, unless
    // it is too long to be a number anything reads.
    auto is_digit_part = [&](int k) {
        return parts[k].size() == 1 && is_ascii_digit(parts[k][0].unicode());
    };
    if (is_digit_part(kept)) {
        int run = 0;
        while (run < kept && is_digit_part(kept - 1 - run))
            ++run;
        if (run <= 20)
            out.chop(run);
    }
    return out + QChar(0x2026);
}

Classified classify(const QString& line, bool open_end) {
    Classified r;
    static const QRegularExpression height(QStringLiteral("height=(\\d+)"));
    const QRegularExpressionMatch m = height.match(line);
    if (m.hasMatch() && !(open_end && m.capturedEnd(1) == line.size())) {
        QString digits = m.captured(1);
        while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
            digits.remove(0, 1);
        if (digits.size() <= 10 && digits.toLongLong() <= INT_MAX)
            r.height = digits.toLongLong();
    }

    const QString lowered = line.toLower();
    if (line.contains(QLatin1String("progress=1.000000")) ||
        lowered.contains(QLatin1String("synced")) || lowered.contains(QLatin1String("up to date")))
        r.sync = 1;
    else if (lowered.contains(QLatin1String("synchronizing")) ||
             lowered.contains(QLatin1String("catching up")))
        r.sync = 2;

    r.warning =
        lowered.contains(QLatin1String("error:")) || lowered.contains(QLatin1String("failed"));
    return r;
}

QVector<Piece> split(const QByteArray& stream) {
    const char* const data = stream.constData();
    QVector<QByteArray> lines;
    int begin = 0;
    for (int i = 0; i < stream.size(); ++i) {
        const char c = data[i];
        if (c == '\n' || c == '\r') {
            lines.append(stream.mid(begin, i - begin));
            if (c == '\r' && i + 1 < stream.size() && data[i + 1] == '\n')
                ++i; // CR LF is one line end
            begin = i + 1;
        }
    }
    if (begin < stream.size())
        lines.append(stream.mid(begin));

    QVector<Piece> pieces;
    for (QByteArray rest : lines) {
        while (rest.size() > max_line) {
            const int cut = cut_at(rest);
            pieces.append({rest.left(cut), true});
            rest.remove(0, cut);
        }
        pieces.append({rest, false});
    }
    return pieces;
}

Shown show(const Piece& piece) {
    const QString decoded = QString::fromUtf8(piece.bytes.constData(), piece.bytes.size());
    // Trimmed as drawn: white space and format characters at either end go, then what
    // cleaning leaves as white space at an end.
    int begin = 0;
    int end = decoded.size();
    int units = 0;
    while (begin < end) {
        const char32_t cp = code_point(decoded, begin, &units);
        if (!QChar::isSpace(cp) && !is_format(cp))
            break;
        begin += units;
    }
    while (end > begin) {
        const char32_t cp = code_point_before(decoded, end, &units);
        if (!QChar::isSpace(cp) && !is_format(cp))
            break;
        end -= units;
    }
    Shown s;
    s.text = clean(decoded.mid(begin, end - begin)).trimmed();
    end = decoded.size();
    while (end > 0 && draws_nothing(code_point_before(decoded, end, &units)))
        end -= units;
    s.open_end = piece.cut && end > 0 && is_ascii_digit(code_point_before(decoded, end, &units));
    return s;
}

bool blockchain_info(const QByteArray& json, int* blocks, int* headers) {
    QJsonParseError e{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &e);
    if (e.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    int* outs[] = {blocks, headers};
    const char* keys[] = {"blocks", "headers"};
    for (int i = 0; i < 2; ++i) {
        const QJsonValue v = o.value(QLatin1String(keys[i]));
        if (v.isUndefined()) {
            *outs[i] = 0;
            continue;
        }
        if (!v.isDouble())
            return false;
        const double d = v.toDouble();
        if (d != std::trunc(d) || d < INT_MIN || d > INT_MAX)
            return false;
        *outs[i] = static_cast<int>(d);
    }
    return true;
}

bool peer_info(const QByteArray& json, qint64 now, PeerList* peers) {
    QJsonParseError e{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &e);
    if (e.error != QJsonParseError::NoError || !doc.isArray())
        return false;
    PeerList out;
    for (const QJsonValue element : doc.array()) {
        if (!element.isObject())
            return false;
        const QJsonObject peer = element.toObject();

        const QJsonValue addr = peer.value(QLatin1String("addr"));
        if (!addr.isUndefined() && !addr.isString())
            return false;
        // The address as it is shown; a local one, or one whose host draws as blank, is no
        // peer of the network.
        const QString shown = clean(bounded(addr.toString()));
        const QString host = host_of(shown).trimmed();
        if (shows_nothing(host_of(addr.toString())) ||
            shown.startsWith(QLatin1String("127.0.0.1")) ||
            shown.startsWith(QLatin1String("[::1]")) || is_local(host))
            continue;

        const QJsonValue inbound = peer.value(QLatin1String("inbound"));
        const bool outbound = !inbound.isUndefined() && is_falsy(inbound);

        const QJsonValue subver = peer.value(QLatin1String("subver"));
        QString version;
        if (subver.isString())
            version = version_of(clean(bounded(subver.toString())));
        else if (!subver.isUndefined() && !is_falsy(subver))
            return false;
        if (version.isEmpty())
            version = QStringLiteral("v?");

        int uptime = 1;
        const QJsonValue conntime = peer.value(QLatin1String("conntime"));
        if (!conntime.isUndefined()) {
            if (!conntime.isDouble())
                return false;
            const double minutes = std::floor((double(now) - conntime.toDouble()) / 60);
            uptime = minutes >= INT_MAX ? INT_MAX : minutes < 1 ? 1 : int(minutes);
        }

        out.append(PeerEntry{host,
                             outbound ? QStringLiteral("outbound") : QStringLiteral("inbound"),
                             version, uptime});
    }
    *peers = out;
    return true;
}

} // namespace reference
