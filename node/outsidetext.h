#pragma once

#include <QString>

// Text from outside the program (the daemon's lines, the client's answers, peers' strings)
// as it may be shown: what it draws is what it holds, on one line, at a bounded length.
// - Removed: format characters (general category Cf: bidi embeddings, overrides, isolates
//   and marks, zero-width spaces and joiners, the BOM, soft hyphens, tags). They draw
//   nothing of their own, so without them the text draws as it reads.
// - Shown as a \uXXXX escape: controls (C0, DEL, C1 with U+0085), the line and paragraph
//   separators, the object replacement character and the noncharacters U+FDD0..U+FDEF,
//   U+FFFE, U+FFFF. These break or hide a line in Qt's text layout; the escape shows where
//   they stood, so no word is hidden and none is formed by joining what they separated.
// - A tab becomes a space; broken UTF-16 becomes U+FFFD, as broken UTF-8 already has.
// Cleaning clean text changes nothing.
class OutsideText {
public:
    // Longer text keeps this many characters and ends in "…". The console cannot lay out
    // much more of one line quickly, and everything that reads a line reads only this much.
    static constexpr int max_chars = 4096;

    static QString clean(const QString& text);

    // True when these UTF-8 bytes are clean as they stand: printable ASCII, short enough.
    // This runs on every line of a flood.
    static bool is_clean(const char* data, int size);
};
