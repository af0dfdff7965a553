// Outside text as it may be shown: nothing invisible that reorders, hides or breaks it.
#include "text/outsidetext.h"

#include <QtTest>

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Goes through fromUcs4 so that a code point above U+FFFF, such as 0xE0001, enters the text as a
// proper surrogate pair. Either side may be empty.
QString with_char(const char* before, char32_t cp, const char* after) {
    return u(before) + QString::fromUcs4(&cp, 1) + u(after);
}

} // namespace

// Pins down what OutsideText::clean returns and how is_clean relates to it. The table rows in
// clean_data feed clean(), which checks result, repeatability and length for each; the two other
// slots need no table. A character meets one of four fates: kept, removed, turned into a space, or
// written out as an escape, and the length bound is applied to what comes out of that. The slots
// share no state, so each can run alone.
class TestOutsideText : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before clean() and runs clean() once per row. The expected texts are
    // written out by hand rather than computed, so a change in the cleaning rules shows up as a
    // failing row.
    void clean_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "UpdateTip: height=5"
                               << "UpdateTip: height=5";
        QTest::newRow("UTF-8 letters and emoji")
            << u("Étape ⚠️ 🟢 日本") << u("Étape ⚠️ 🟢 日本");
        QTest::newRow("markup stays as typed") << "<b>x</b>&amp;"
                                               << "<b>x</b>&amp;";
        QTest::newRow("tab") << "a\tb"
                             << "a b";

        // Removed: format characters draw nothing, so without them the text reads as drawn.
        QTest::newRow("RLO in an address")
            << with_char("203.0.113.7", 0x202E, ":7447") << "203.0.113.7:7447";
        for (char32_t cp :
             {0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069, 0x200E,
              0x200F, 0x061C, 0x200B, 0x200C, 0x2060, 0xFEFF, 0x00AD, 0xE0001})
            QTest::newRow(
                qPrintable(QStringLiteral("U+%1 removed").arg(QString::number(cp, 16).toUpper())))
                << with_char("ab", cp, "cd") << "abcd";
        QTest::newRow("BOM first")
            << u("\xEF\xBB\xBFVedivuzo version v1.4.2") << "Vedivuzo version v1.4.2";
        // The literal is split after \xA7 because a hex escape takes in every hex digit that
        // follows, and would swallow the 1 of the address. Other literals here are split for the
        // same reason.
        QTest::newRow("isolate around an address") << u("peer=\xE2\x81\xA7"
                                                        "198.51.100.1\xE2\x81\xA9 ok")
                                                   << "peer=198.51.100.1 ok";
        // The joiner goes too: a family emoji shows as its members.
        QTest::newRow("ZWJ emoji sequence") << u("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9")
                                            << u("\xF0\x9F\x91\xA8\xF0\x9F\x91\xA9");
        QTest::newRow("zero-width space inside a word") << u("hei\xE2\x80\x8Bght=5") << "height=5";

        // Removed too: marks of other categories that draw nothing, and variation selectors
        // behind nothing they could change.
        QTest::newRow("grapheme joiner inside a number")
            << with_char("height=9", 0x034F, "51000") << "height=951000";
        // The list mixes variation selectors with unassigned code points such as U+2065 and
        // U+E0FFF. Unicode reserves those as ignorable, so they are removed here, while other
        // unassigned ones further down become escapes.
        for (char32_t cp : {0x034F, 0xFE00, 0xFE0E, 0xFE0F, 0xE0100, 0xE01EF, 0x180B, 0x180D,
                            0x180F, 0x17B4, 0x17B5, 0x2065, 0xFFF0, 0xE0000, 0xE0080, 0xE0FFF})
            QTest::newRow(qPrintable(
                QStringLiteral("U+%1 inside a word").arg(QString::number(cp, 16).toUpper())))
                << with_char("fa", cp, "iled") << "failed";
        // Of four U+FE0F one survives. The first has nothing before it, the second follows a
        // space, the third follows U+26A0 and stays, the fourth follows a selector that has
        // already done its work.
        QTest::newRow("selector first, behind a space, behind a selector")
            << u("\xEF\xB8\x8F"
                 "a \xEF\xB8\x8F\xE2\x9A\xA0\xEF\xB8\x8F\xEF\xB8\x8F")
            << u("a \xE2\x9A\xA0\xEF\xB8\x8F");
        // Kept where they change what they follow.
        QTest::newRow("emoji and text presentation")
            << u("\xE2\x9A\xA0\xEF\xB8\x8F \xE2\x98\xBA\xEF\xB8\x8E \xC2\xA9\xEF\xB8\x8F")
            << u("\xE2\x9A\xA0\xEF\xB8\x8F \xE2\x98\xBA\xEF\xB8\x8E \xC2\xA9\xEF\xB8\x8F");
        QTest::newRow("ideographic variation on a Han ideograph")
            << with_char("\xE8\x91\x9B", 0xE0100, "") << with_char("\xE8\x91\x9B", 0xE0100, "");
        // The same U+E0100 that stays on U+845B in the row above goes here: whether a selector is
        // kept depends on the pair, not on the selector alone.
        QTest::newRow("ideographic selector on a symbol")
            << with_char("\xE2\x9A\xA0", 0xE0100, "") << u("\xE2\x9A\xA0");
        QTest::newRow("Mongolian selector on a Mongolian letter")
            << with_char("\xE1\xA0\xA0", 0x180B, "") << with_char("\xE1\xA0\xA0", 0x180B, "");
        QTest::newRow("Mongolian selector on a Han ideograph")
            << with_char("\xE8\x91\x9B", 0x180B, "") << u("\xE8\x91\x9B");
        // On ASCII no mark is left to draw or not: a keycap's enclosing mark shows as its
        // escape, the digit stays a digit.
        QTest::newRow("keycap") << u("1\xEF\xB8\x8F\xE2\x83\xA3") << "1\\u20E3";

        // Shown as escapes: a mark on ASCII or on nothing, most of which draw nothing there,
        // and what Qt's tables do not know. Either would make "9" and "51000" one number.
        const struct {
            char32_t cp;
            const char* shown;
        } marks[] = {{0x0CBC, "\\u0CBC"},      {0x0890, "\\u0890"},      {0x0891, "\\u0891"},
                     {0x0897, "\\u0897"},      {0x05FF, "\\u05FF"},      {0x061D, "\\u061D"},
                     {0x0F84, "\\u0F84"},      {0x1A60, "\\u1A60"},      {0x1D16E, "\\U0001D16E"},
                     {0x1D1AA, "\\U0001D1AA"}, {0x1E94A, "\\U0001E94A"}, {0x11A47, "\\U00011A47"},
                     {0x0300, "\\u0300"},      {0xFE20, "\\uFE20"},      {0x20DD, "\\u20DD"},
                     {0x0903, "\\u0903"}};
        for (const auto& m : marks)
            QTest::newRow(qPrintable(
                QStringLiteral("U+%1 inside a number").arg(QString::number(m.cp, 16).toUpper())))
                << with_char("height=9", m.cp, "51000")
                << QStringLiteral("height=9") + m.shown + QStringLiteral("51000");
        // The second mark has only an escaped mark before it, so it finds no letter to sit on and
        // is escaped as well.
        QTest::newRow("marks on marks on ASCII") << u("a\xCC\x80\xCC\x81") << "a\\u0300\\u0301";
        // U+0302 follows U+0001, which becomes an escape ending in the ASCII digit 1. Left as it
        // is, the mark would land on that digit.
        QTest::newRow("a mark first, behind a space, behind an escape")
            << u("\xCC\x80x \xCC\x81\x01\xCC\x82") << "\\u0300x \\u0301\\u0001\\u0302";
        // What counts is the neighbour in the shown text: once U+200B is gone, U+0CBC stands
        // directly on the 9 and must be escaped as if nothing had been between them.
        QTest::newRow("mark behind a removed character")
            << with_char("9", 0x200B, "\xE0\xB2\xBC") << "9\\u0CBC";
        QTest::newRow("unassigned beyond the first plane")
            << with_char("a", 0x2FFFD, "b") + with_char("", 0x10FFFF, "")
            << "a\\U0002FFFDb\\U0010FFFF";
        // Kept on a letter of their own script, or any beyond ASCII: the text reads as written.
        QTest::newRow("Hindi") << u("नमस्ते क्षत्रिय हिन्दी") << u("नमस्ते क्षत्रिय हिन्दी");
        // U+0CBC again, which is escaped behind a 9 above. Behind the Kannada letter U+0C95 it is
        // ordinary writing and stays.
        QTest::newRow("Kannada nukta")
            << u("\xE0\xB2\x95\xE0\xB2\xBC") << u("\xE0\xB2\x95\xE0\xB2\xBC");
        QTest::newRow("Thai") << u("สวัสดีครับ ผู้ใช้งาน") << u("สวัสดีครับ ผู้ใช้งาน");
        QTest::newRow("Arabic with vowels") << u("مَرْحَبًا") << u("مَرْحَبًا");
        QTest::newRow("Latin decomposed on a letter beyond ASCII")
            << u("\xC3\xA9\xCC\x81") << u("\xC3\xA9\xCC\x81");
        QTest::newRow("Tibetan halanta on its letter")
            << u("\xE0\xBD\x80\xE0\xBE\x84") << u("\xE0\xBD\x80\xE0\xBE\x84");

        // Blanks that are no white space show as spaces, so nothing joins what they separate.
        QTest::newRow("Braille blank inside a word")
            << with_char("fa", 0x2800, "iled") << "fa iled";
        for (char32_t cp : {0x115F, 0x1160, 0x3164, 0xFFA0})
            QTest::newRow(qPrintable(
                QStringLiteral("Hangul filler U+%1 alone").arg(QString::number(cp, 16).toUpper())))
                << with_char("fa", cp, "iled") << "fa iled";
        // U+115F and U+1160 could form a syllable by position, but neither brings a visible
        // letter, so each becomes a space of its own.
        QTest::newRow("Hangul fillers that fill each other")
            << u("\xE1\x85\x9F\xE1\x85\xA0") << "  ";
        // Within a syllable they stay.
        QTest::newRow("Hangul fillers in syllables")
            << u("\xE1\x85\x9F\xE1\x85\xA1 \xE1\x84\x80\xE1\x85\xA0 "
                 "\xE3\x85\xA4\xE3\x84\xB1 \xE3\x84\xB1\xE3\x85\xA4 \xEF\xBE\xA0\xEF\xBE\xA1")
            << u("\xE1\x85\x9F\xE1\x85\xA1 \xE1\x84\x80\xE1\x85\xA0 "
                 "\xE3\x85\xA4\xE3\x84\xB1 \xE3\x84\xB1\xE3\x85\xA4 \xEF\xBE\xA0\xEF\xBE\xA1");

        // U+FFD0 lies in a gap of the halfwidth letters: escaped, it fills nothing.
        QTest::newRow("Hangul filler beside an unassigned halfwidth code point")
            << u("a\xEF\xBE\xA0\xEF\xBF\x90") << "a \\uFFD0";

        // Shown as escapes: they would break or hide a line.
        QTest::newRow("NUL before a height")
            << QString::fromUtf8("before\0 height=900002", 21) << "before\\u0000 height=900002";
        QTest::newRow("NUL first") << QString::fromUtf8("\0failed", 7) << "\\u0000failed";
        QTest::newRow("line separator fakes a line")
            << with_char("peer=3 subver=x", 0x2028, "[12:00:00] Daemon stopped cleanly.")
            << "peer=3 subver=x\\u2028[12:00:00] Daemon stopped cleanly.";
        QTest::newRow("paragraph separator") << with_char("a", 0x2029, "b") << "a\\u2029b";
        QTest::newRow("next line") << with_char("a", 0x0085, "b") << "a\\u0085b";
        QTest::newRow("line ends") << "a\nb\rc"
                                   << "a\\u000Ab\\u000Dc";
        QTest::newRow("terminal colour") << "\x1b[31mred"
                                         << "\\u001B[31mred";
        QTest::newRow("DEL and C1") << with_char("a\x7f", 0x9B, "b") << "a\\u007F\\u009Bb";
        QTest::newRow("frame marks of Qt's document")
            << with_char("a", 0xFDD0, "") + with_char("", 0xFDD1, "b") << "a\\uFDD0\\uFDD1b";
        QTest::newRow("object replacement") << with_char("a", 0xFFFC, "b") << "a\\uFFFCb";
        // Each stray half becomes one U+FFFD. The last two stand low before high, which is no
        // pair, so they give two replacements and not one character.
        QTest::newRow("lone surrogates")
            << QString("a") + QChar(0xD800) + "b" + QChar(0xDC00) + QChar(0xD83D)
            << u("a\xEF\xBF\xBD"
                 "b\xEF\xBF\xBD\xEF\xBF\xBD");
        QTest::newRow("already replaced")
            << u("bad \xEF\xBF\xBD byte") << u("bad \xEF\xBF\xBD byte");

        // Bounded: the text keeps its start and shows that it was cut.
        const int max = OutsideText::max_chars;
        const QString full(max, QLatin1Char('x'));
        QTest::newRow("exactly the bound") << full << full;
        QTest::newRow("one more") << full + "y" << full + u("…");
        QTest::newRow("invisible tail is no cut") << full + QChar(0xFEFF) << full;
        // Each NUL takes 6 units, so max / 6 whole escapes fit. Any units left over stay unused
        // rather than hold part of another.
        QTest::newRow("escapes count")
            << QString(max, QChar(0)) << QString("\\u0000").repeated(max / 6) + u("…");
        // Nine units are left and the escape of U+1D16E needs ten, so it is left out whole.
        QTest::newRow("a long escape never split")
            << QString(max - 9, QLatin1Char('x')) + with_char("", 0x1D16E, "")
            << QString(max - 9, 'x') + u("…");
        QTest::newRow("escape never split")
            << QString(max - 3, QLatin1Char('x')) + QChar(0x1b) << QString(max - 3, 'x') + u("…");
        QTest::newRow("surrogate pair never split")
            << QString(max - 1, QLatin1Char('x')) + u("🟢") << QString(max - 1, 'x') + u("…");
        // Behind " height=" two units remain, enough for "95". That would read as a complete but
        // wrong height, so the digits that fit are dropped too.
        QTest::newRow("a cut number is dropped")
            << QString(max - 10, QLatin1Char('x')) + " height=951000"
            << QString(max - 10, 'x') + u(" height=…");
        // The escape uses six of the ten units left and "1234" would fill the rest. Dropping those
        // digits must stop at the escape, although it ends in the digits 2028 itself.
        QTest::newRow("an escape before a cut number stays whole")
            << QString(max - 10, QLatin1Char('x')) + QChar(0x2028) + "12345"
            << QString(max - 10, 'x') + "\\u2028" + u("…");
        // " height=9 " fills the last ten units exactly and only the y is cut. The space behind
        // the 9 proves that the number is complete.
        QTest::newRow("a number ending at the bound stays")
            << QString(max - 10, QLatin1Char('x')) + " height=9 y"
            << QString(max - 10, 'x') + u(" height=9 …");
        // The filler fits but its letter does not. Without the letter it is a lone filler, so it
        // has to become a space after the cut is known.
        QTest::newRow("a filler cut from its letter")
            << QString(max - 1, QLatin1Char('x')) + u("\xE3\x85\xA4\xE3\x84\xB1")
            << QString(max - 1, 'x') + u(" …");
        // Here the number reaches back to the start of the text, so dropping it would leave
        // nothing but the ellipsis. Its first max digits are kept instead.
        QTest::newRow("endless digits keep their start")
            << QString(max + 5, QLatin1Char('7')) << QString(max, '7') + u("…");
    }
    void clean() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        const QString once = OutsideText::clean(text);
        QCOMPARE(once, shown);
        // Cleaning twice must equal cleaning once. Escapes are plain ASCII and pass unchanged, and
        // a text of max units plus the ellipsis is cut at the same place and gets the same
        // ellipsis back.
        QCOMPARE(OutsideText::clean(once), once);
        QVERIFY(once.size() <= OutsideText::max_chars + 1);
    }

    // The reader's test for its fast path agrees with the cleaning, for every byte wherever
    // it stands in the line.
    void fast_path_agrees() {
        // The lengths lie on both sides of 16, and each byte value visits every position: 89
        // positions times 256 values.
        for (int size : {1, 15, 16, 17, 40}) {
            for (int at = 0; at < size; ++at) {
                for (int b = 0; b < 256; ++b) {
                    QByteArray line(size, 'x');
                    line[at] = char(b);
                    const bool fast = OutsideText::is_clean(line.constData(), line.size());
                    // Only printable ASCII passes. A tab fails because clean() turns it into a
                    // space, and bytes from 0x80 up fail because one alone is not valid UTF-8.
                    QCOMPARE(fast, b >= 0x20 && b < 0x7F);
                    // Checked for accepted lines only: a yes promises that clean() would change
                    // nothing, so skipping it makes no difference.
                    if (fast)
                        QCOMPARE(OutsideText::clean(QString::fromUtf8(line)),
                                 QString::fromUtf8(line));
                }
            }
        }
        // Length is part of the answer: at max_chars + 1 even plain letters are refused, since
        // clean() would cut them.
        const QByteArray longest(OutsideText::max_chars, 'x');
        QVERIFY(OutsideText::is_clean(longest.constData(), longest.size()));
        const QByteArray longer = longest + 'x';
        QVERIFY(!OutsideText::is_clean(longer.constData(), longer.size()));
    }

    // However long the text, what is shown stays within the bound; what is removed takes
    // no room in it.
    void huge_text_is_bounded() {
        // The tail sits behind ten million removed characters. Applying the bound to the input
        // instead of the output would lose it.
        const QString huge = QString(10 * 1024 * 1024, QChar(0x202E)) + "tail";
        QCOMPARE(OutsideText::clean(huge), QStringLiteral("tail"));
        const QString nuls(10 * 1024 * 1024, QChar(0));
        // The integer division rounds down to whole escapes: with a bound of 100 it would be 16
        // escapes, 96 units, plus 1 for the ellipsis.
        QCOMPARE(OutsideText::clean(nuls).size(), OutsideText::max_chars / 6 * 6 + 1);
    }
};

// Creates no application object, so tests added here cannot rely on one or on its event loop.
QTEST_APPLESS_MAIN(TestOutsideText)
#include "test_outsidetext.moc"
