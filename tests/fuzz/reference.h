#pragma once

// What the hand-made parsers must do, stated the plain, slow way for the fuzz targets to
// compare against. Nothing here is shared with the code under test.
#include "base/nodetypes.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdint>

namespace reference {

constexpr int max_line = 64 * 1024; // bytes of one piece of an over-long line
constexpr int max_chars = 4096;     // characters of shown outside text, "…" aside
constexpr int peer_max_chars = 256; // characters kept of a peer's string, "…" aside

// Outside text as it is shown: format characters and other marks that draw nothing removed,
// a variation selector unless it follows a character it can change; controls, separators,
// the characters that hide a line, a mark that follows ASCII or nothing, and what Qt's tables
// do not know escaped as \uXXXX (\UXXXXXXXX beyond the first plane); a tab, the Braille blank and a
// Hangul filler outside a syllable as a space; broken UTF-16 as U+FFFD; at most max_chars
// characters and "…", a number the cut runs through dropped whole.
QString clean(const QString& text);

// One trimmed line's meaning. open_end: the line goes on in the next piece, so a height
// whose digits reach its end counts for nothing.
struct Classified {
    int64_t height = -1; // -1: none, or beyond 32 bits
    int sync = 0;        // 0 unchanged, 1 synced, 2 syncing
    bool warning = false;
};
Classified classify(const QString& line, bool open_end);

// The daemon's output cut into lines at LF, CR LF and lone CR, a line longer than max_line
// cut into pieces at UTF-8 character boundaries. cut: the piece's line goes on after it.
struct Piece {
    QByteArray bytes;
    bool cut = false;
};
QVector<Piece> split(const QByteArray& stream);

// A piece as the console shows it: decoded, trimmed as drawn (format characters aside),
// cleaned, trimmed again; empty text is not shown. open_end: the piece is cut and ends in a
// digit, what draws nothing aside.
struct Shown {
    QString text;
    bool open_end = false;
};
Shown show(const Piece& piece);

// The client's answers. False for text that is not JSON, another shape, or a value of
// another type; an absent value counts as 0 (chain state) or as its rule says (peers). A
// peer's address and subver are cut to peer_max_chars and cleaned before they are read; a
// peer whose host, as sent, holds nothing that draws is none.
bool blockchain_info(const QByteArray& json, int* blocks, int* headers);
bool peer_info(const QByteArray& json, qint64 now, PeerList* peers);

} // namespace reference
