#include "node/daemonline.h"

#include "node/outsidetext.h"

#include <QString>

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

DaemonLine::DaemonLine(const char* p, int n, bool cut)
    : open_end_(cut && n > 0 && p[n - 1] >= '0' && p[n - 1] <= '9') {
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
    // Rare: a line beyond printable ASCII, or longer than the console shows. It may carry
    // Unicode white space, and the classifier reads it as the console shows it.
    cleaned_ = OutsideText::clean(QString::fromUtf8(p, n).trimmed()).trimmed().toUtf8();
    data_ = cleaned_.constData();
    size_ = cleaned_.size();
}
