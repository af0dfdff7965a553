#pragma once

#include <QString>

// Text from outside the program (the daemon's lines, the client's answers, peers' strings)
// as it may be shown: what it draws is what it holds, on one line, at a bounded length. It is
// cleaned once, where it enters (the reader, the poller); what reaches the window is plain.
// - Removed: format characters (general category Cf: bidi embeddings, overrides, isolates
//   and marks, zero-width spaces and joiners, the BOM, soft hyphens, tags). They draw
//   nothing of their own, so without them the text draws as it reads. For the same reason
//   the marks of other categories that draw nothing: the combining grapheme joiner, the
//   Khmer inherent vowels U+17B4 and U+17B5, the unassigned code points reserved as
//   ignorable, and a variation selector (U+FE00..U+FE0F, U+E0100..U+E01EF, the Mongolian
//   U+180B..U+180D and U+180F) behind anything it cannot change. A selector stays behind a
//   character beyond ASCII with a glyph of its own (letter, number, punctuation, symbol; a
//   Han ideograph for U+E0100.., a Mongolian letter for the Mongolian ones), so "⚠️" keeps
//   its emoji form; on ASCII no font draws one, but it would split a word or a number.
// - Shown as a space, like a tab: blanks that are no white space. U+2800 BRAILLE PATTERN
//   BLANK, and a Hangul filler (U+115F, U+1160, U+3164, U+FFA0) outside a syllable; it stays
//   as the initial filler before a vowel, the vowel filler after an initial, a compatibility
//   filler beside a compatibility letter of its width.
// - Shown as a \uXXXX escape (\UXXXXXXXX beyond the first plane): controls (C0, DEL, C1
//   with U+0085), the line and paragraph separators, the object replacement character and
//   the noncharacters U+FDD0..U+FDEF, U+FFFE, U+FFFF. These break or hide a line in Qt's text
//   layout; the escape shows where they stood, so no word is hidden and none is formed by
//   joining what they separated. For the same reason a combining mark on ASCII or on nothing
//   (most draw nothing there: "9", U+0CBC, "51000" drew as one number), and a code point
//   Qt's Unicode tables do not know. A mark on any other character stays, so Hindi, Thai or
//   Arabic reads as written.
// - Broken UTF-16 becomes U+FFFD, as broken UTF-8 already has.
// Cleaning clean text changes nothing.
class OutsideText {
public:
    // Longer text keeps this many characters and ends in "…". The console cannot lay out
    // much more of one line quickly, and everything that reads a line reads only this much.
    static constexpr int max_chars = 4096;

    static QString clean(const QString& text);

    // Well above the longest address a node reports (onion and I2P names are about 62
    // characters with the port) and the 256 characters a version may have on the wire.
    static constexpr int peer_max_chars = 256;
    // A string a peer chose for itself (its address, its version): cut to peer_max_chars and
    // ended with "…" when it was longer, a surrogate pair never split, then cleaned. The cut
    // comes first, so a huge string costs nothing after it.
    static QString clean_peer(const QString& text);

    // Whether nothing in text draws: white space, what cleaning removes, marks with nothing
    // to sit on, blanks (U+2800, Hangul fillers). Such text names nothing.
    static bool shows_nothing(const QString& text);

    // Whether cp draws nothing, so that cleaning removes it wherever it stands or may
    // remove it: a format character or one of the marks above. What ends a word or a number
    // as drawn lies behind these.
    static bool draws_nothing(char32_t cp);

    // True when these UTF-8 bytes are clean as they stand: printable ASCII, short enough.
    // This runs on every line of a flood.
    static bool is_clean(const char* data, int size);
};
