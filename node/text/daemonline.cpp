#include "text/daemonline.h"

#include "text/outsidetext.h"

#include <QString>

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The code point that begins at i, or ends just before it, and its length in UTF-16 units.
char32_t code_point_at(const QString& s, int i, int* units) {
    const QChar* d = s.constData();
    *units = 2;
    if (d[i].isHighSurrogate() && i + 1 < s.size() && d[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(d[i], d[i + 1]);
    *units = 1;
    return d[i].unicode();
}
char32_t code_point_before(const QString& s, int i, int* units) {
    const QChar* d = s.constData();
    if (i >= 2 && d[i - 1].isLowSurrogate() && d[i - 2].isHighSurrogate())
        return code_point_at(s, i - 2, units);
    return code_point_at(s, i - 1, units);
}

// Format characters draw nothing, so white space behind them stands at the edge of the line.
bool is_edge(char32_t cp) {
    return QChar::isSpace(cp) || QChar::category(cp) == QChar::Other_Format;
}

// Whether the piece shows a digit last. What draws nothing does not end a number, so one
// followed only by that may still go on in the next piece.
bool ends_in_digit(const char* p, int n) {
    if (n == 0)
        return false;
    const auto last = static_cast<unsigned char>(p[n - 1]);
    if (last < 0x80)
        return last >= '0' && last <= '9';
    const QString text = QString::fromUtf8(p, n);
    int units = 0;
    for (int end = text.size(); end > 0; end -= units) {
        const char32_t cp = code_point_before(text, end, &units);
        if (!OutsideText::draws_nothing(cp))
            return cp >= '0' && cp <= '9';
    }
    return false;
}

} // namespace

DaemonLine::DaemonLine(const char* p, int n, bool cut) : open_end_(cut && ends_in_digit(p, n)) {
    while (n > 0 && is_space(p[0])) {
        ++p;
        --n;
    }
    while (n > 0 && is_space(p[n - 1]))
        --n;
    // Nearly every line is printable ASCII and stands as it is.
    if (OutsideText::is_clean(p, n)) {
        data_ = p;
        size_ = n;
        return;
    }
    // Rare: a line beyond printable ASCII, or longer than the console shows. It is trimmed
    // as it is shown, and the classifier reads it as the console shows it.
    const QString text = QString::fromUtf8(p, n);
    int begin = 0;
    int end = text.size();
    int units = 0;
    while (begin < end && is_edge(code_point_at(text, begin, &units)))
        begin += units;
    while (end > begin && is_edge(code_point_before(text, end, &units)))
        end -= units;
    // Cleaning turns blanks that are no white space into spaces, and may leave spaces at an
    // edge once it has removed what stood behind them; a line of these draws as blank.
    cleaned_ = OutsideText::clean(text.mid(begin, end - begin)).trimmed().toUtf8();
    data_ = cleaned_.constData();
    size_ = cleaned_.size();
}
