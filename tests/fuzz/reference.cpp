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

// What one code point becomes in shown text, and its length there.
void append_shown(QString& out, char32_t cp) {
    if (cp == '\t')
        out += QLatin1Char(' ');
    else if (is_escaped(cp))
        out += QString::asprintf("\\u%04X", static_cast<unsigned>(cp));
    else
        out += QString::fromUcs4(&cp, 1);
}

int shown_size(char32_t cp) {
    return cp == '\t' ? 1 : is_escaped(cp) ? 6 : cp > 0xFFFF ? 2 : 1;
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
    // What each code point becomes, in order; a format character becomes nothing.
    QVector<char32_t> parts;
    int total = 0;
    for (int i = 0, units = 0; i < text.size(); i += units) {
        const char32_t cp = code_point(text, i, &units);
        if (is_format(cp))
            continue; // draws nothing, takes no room
        parts.append(cp);
        total += shown_size(cp);
        if (total > max_chars + 16)
            break; // the rest is cut off anyway
    }
    QString out;
    if (total <= max_chars) {
        for (char32_t cp : parts)
            append_shown(out, cp);
        return out;
    }
    int kept = 0;
    while (out.size() + shown_size(parts[kept]) <= max_chars)
        append_shown(out, parts[kept++]);
    // The first part that did not fit is a digit: the number it belongs to goes whole, unless
    // it is too long to be a number anything reads.
    if (is_ascii_digit(parts[kept])) {
        int run = 0;
        while (run < kept && is_ascii_digit(parts[kept - 1 - run]))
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
    // Format characters draw nothing: what is trimmed is what would be shown without them.
    QString drawn;
    drawn.reserve(decoded.size());
    for (int i = 0, units = 0; i < decoded.size(); i += units) {
        const char32_t cp = code_point(decoded, i, &units);
        if (!is_format(cp))
            drawn.append(decoded.constData() + i, units);
    }
    Shown s;
    s.text = clean(drawn.trimmed());
    int end = decoded.size();
    int units = 0;
    while (end > 0 && is_format(code_point_before(decoded, end, &units)))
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
        // The address as it is shown; a local or empty one is no peer of the network.
        const QString shown = clean(bounded(addr.toString()));
        if (shown.startsWith(QLatin1String("127.0.0.1")) ||
            shown.startsWith(QLatin1String("[::1]")) || is_local(host_of(shown)))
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

        out.append(PeerEntry{host_of(shown),
                             outbound ? QStringLiteral("outbound") : QStringLiteral("inbound"),
                             version, uptime});
    }
    *peers = out;
    return true;
}

} // namespace reference
