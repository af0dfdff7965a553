#include "text/peertext.h"

QString PeerText::bounded(const QString& text) {
    if (text.size() <= max_chars)
        return text;
    int keep = max_chars;
    // A lone surrogate is no pair: it stays, to show as U+FFFD like any broken text.
    if (text.at(keep - 1).isHighSurrogate() && text.at(keep).isLowSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}
