/*
 * Cuts text over max_chars units and adds an ellipsis, never splitting a surrogate pair.
 */
#include "node/peertext.h"

QString PeerText::bounded(const QString& text) {
    if (text.size() <= max_chars)
        return text;
    int keep = max_chars;
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}
