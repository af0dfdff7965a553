#include "base/nodetypes.h"
#include "consoletext.h"
#include "text/outsidetext.h"
#include "ui/consoleoutput.h"
#include "ui/disposer.h"
#include "ui/fontsetup.h"
#include "ui/peeritem.h"
#include "ui/peersmodel.h"
#include "ui/peerstable.h"
#include "ui/statuscard.h"
#include "ui/synccard.h"
#include "ui/syncestimate.h"
#include "ui/theme.h"
#include "ui/thinbar.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <future>
#include <limits>

namespace {
// The colour a label was styled with, read back from its own style sheet.
QColor styled_color(const QLabel* label) {
    // The start, semicolon or space demanded before "color" keeps background-color from matching,
    // as a hyphen precedes the word there. The value must end in a semicolon; without a match the
    // result is an invalid QColor, which equals none of the expected colours.
    const QRegularExpression re(QStringLiteral("(?:^|;|\\s)color:\\s*([^;]+);"));
    const auto m = re.match(label->styleSheet());
    return m.hasMatch() ? QColor(m.captured(1).trimmed()) : QColor();
}

// What the first row's cell in column holds for role.
QString cell_text(const QAbstractItemModel& model, int column, int role = Qt::DisplayRole) {
    return model.index(0, column).data(role).toString();
}

// The text a rich-text tooltip displays.
QString shown_tooltip(const QString& tooltip) {
    // Plain tooltips come back untouched. Rich ones pass through a document, which decodes
    // entities, so &lt;b&gt; is compared as the <b> a user reads.
    if (!Qt::mightBeRichText(tooltip))
        return tooltip;
    QTextDocument doc;
    doc.setHtml(tooltip);
    return doc.toPlainText();
}

// A fragment is a run of text in one character format, so the number returned tells how many
// differently styled pieces the block has. An empty block gives none.
QVector<QTextFragment> fragments(const QTextBlock& block) {
    QVector<QTextFragment> out;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        out.append(it.fragment());
    return out;
}

// Holds up the thread that destroys it until the gate opens.
struct Gate {
    explicit Gate(std::shared_future<void> when) : open(std::move(when)) {}
    // Has to be spelled out, because the destructor below suppresses the implicit move. Declaring
    // it also rules out copies, so one gate at a time does the waiting.
    Gate(Gate&&) = default; // a moved-from gate holds up nothing
    std::shared_future<void> open;
    ~Gate() {
        // Moving the future out leaves it invalid, and waiting on an invalid one is undefined. The
        // check also lets the moved-from gate die on the GUI thread, which would otherwise wait
        // there for a signal that it has to give itself later.
        if (open.valid())
            open.wait();
    }
};

// The strings go in as given, without cleaning, so tests can hand a widget raw outside text.
PeerEntry peer(const QString& ip, const QString& direction, const QString& version, int up) {
    PeerEntry p;
    p.ip = ip;
    p.direction = direction;
    p.version = version;
    p.uptime = up;
    return p;
}
} // namespace

class TestWidgets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void status_card_values_data();
    void status_card_values();
    void sync_card_starts_grey();
    void sync_card_states_data();
    void sync_card_states();
    void sync_estimate_data();
    void sync_estimate();
    void console_keeps_newest_lines_data();
    void console_keeps_newest_lines();
    void console_line_spans_data();
    void console_line_spans();
    void console_shows_markup_literally_data();
    void console_shows_markup_literally();
    void console_follows_newest_line();
    void console_announces_places_that_stay();
    void console_shows_bounded_lines_whole();
    void console_keeps_clean_text_on_one_line();
    void console_lines_run_left_to_right();
    void console_resize_lays_out_what_shows_data();
    void console_resize_lays_out_what_shows();
    void console_wrapped_rows_start_past_stamp_data();
    void console_wrapped_rows_start_past_stamp();
    void peer_row_columns_data();
    void peer_row_columns();
    void peer_uptime_fits_its_column_data();
    void peer_uptime_fits_its_column();
    void peer_row_shows_cleaned_text_data();
    void peer_row_shows_cleaned_text();
    void peer_row_long_version_keeps_its_width();
    void peer_row_updates_in_place();
    void emoji_label_draws_like_a_label_data();
    void emoji_label_draws_like_a_label();
    void peer_emoji_fits_its_box_data();
    void peer_emoji_fits_its_box();
    void peer_row_long_addresses_data();
    void peer_row_long_addresses();
    void peer_row_address_runs_left_to_right_data();
    void peer_row_address_runs_left_to_right();
    void peers_view_frees_old_list_elsewhere();
    void peers_table_sorts_by_a_clicked_title();
    void peers_sort_keeps_the_nodes_order_among_equals();
};

// The dashboard's fonts, whatever else the machine has: the pictures compared below are drawn
// in them.
void TestWidgets::initTestCase() {
    FontSetup::install_substitutes();
}

void TestWidgets::status_card_values_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("zero") << "0"
                          << "0";
    QTest::newRow("placeholder") << "—"
                                 << "—";
    QTest::newRow("grouped") << "1,234,567"
                             << "1,234,567";
    QTest::newRow("markup") << "<b>1</b>"
                            << "<b>1</b>";
}

void TestWidgets::status_card_values() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    StatusCard card(QStringLiteral("Current Block"));
    auto* title = card.findChild<QLabel*>(QStringLiteral("title_label"));
    auto* value = card.findChild<QLabel*>(QStringLiteral("value_label"));
    QVERIFY(title && value);
    QCOMPARE(title->text(), QStringLiteral("Current Block"));
    // Before the first value the card shows a dash, so that "no answer yet" cannot be read as
    // zero.
    QCOMPARE(value->text(), QStringLiteral("—"));
    card.set_value(text);
    QCOMPARE(value->text(), shown);
    // The text alone would not prove this: text() returns <b>1</b> even when the label draws a
    // bold 1. The format decides what is drawn.
    QCOMPARE(value->textFormat(), Qt::PlainText);
    card.set_value(0);
    QCOMPARE(value->text(), QStringLiteral("0"));
    // A number is written without separators; grouped digits appear when the caller passes them as
    // text, as in the row 1,234,567.
    card.set_value(1234567);
    QCOMPARE(value->text(), QStringLiteral("1234567"));
}

// The dot and the dash stand for a state not known yet, so the starting grey must differ from both
// colours that set_synced() gives.
void TestWidgets::sync_card_starts_grey() {
    SyncCard card;
    auto* dot = card.findChild<QLabel*>(QStringLiteral("status_dot"));
    auto* label = card.findChild<QLabel*>(QStringLiteral("status_label"));
    QVERIFY(dot && label);
    QCOMPARE(dot->text(), QStringLiteral("●"));
    QCOMPARE(styled_color(dot), QColor(QStringLiteral("#6B7280")));
    QCOMPARE(label->text(), QStringLiteral("—"));
}

void TestWidgets::sync_card_states_data() {
    QTest::addColumn<QString>("look"); // which setter: sync, starting, stopping, idle
    QTest::addColumn<bool>("synced");
    QTest::addColumn<double>("progress"); // or the step's percent while starting
    QTest::addColumn<QString>("words");   // the time left, or the step while starting
    QTest::addColumn<QString>("dot");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("bar"); // -1: hidden
    QTest::newRow("synced") << "sync" << true << 0.99 << QString() << "#4ADE80"
                            << "Synced" << -1.0;
    QTest::newRow("syncing, no percent from the node")
        << "sync" << false << -1.0 << QString() << "#F87171"
        << "Syncing…" << -1.0;
    QTest::newRow("syncing at 0") << "sync" << false << 0.0 << QString() << "#F87171"
                                  << "Syncing… 0.0 %" << 0.0;
    QTest::newRow("syncing at 87.4 %") << "sync" << false << 0.874 << QString() << "#F87171"
                                       << "Syncing… 87.4 %" << 0.874;
    QTest::newRow("near 100 % never rounds up")
        << "sync" << false << 0.99996 << QString() << "#F87171"
        << "Syncing… 99.9 %" << 0.99996;
    QTest::newRow("with the time left")
        << "sync" << false << 0.5 << QStringLiteral("about 2 h left") << "#F87171"
        << "Syncing… 50.0 %, about 2 h left" << 0.5;
    QTest::newRow("starting") << "starting" << false << -1.0 << QString() << "#FBBF24"
                              << "Starting…" << -1.0;
    QTest::newRow("starting, a step")
        << "starting" << false << -1.0 << QStringLiteral("Loading block index") << "#FBBF24"
        << "Starting… Loading block index" << -1.0;
    QTest::newRow("starting, a step's percent")
        << "starting" << false << 40.0 << QStringLiteral("Verifying blocks") << "#FBBF24"
        << "Starting… Verifying blocks 40 %" << 0.4;
    QTest::newRow("stopping") << "stopping" << false << -1.0 << QString() << "#FBBF24"
                              << "Stopping…" << -1.0;
    QTest::newRow("idle") << "idle" << false << -1.0 << QString() << "#6B7280"
                          << "—" << -1.0;
}

void TestWidgets::sync_card_states() {
    QFETCH(QString, look);
    QFETCH(bool, synced);
    QFETCH(double, progress);
    QFETCH(QString, words);
    QFETCH(QString, dot);
    QFETCH(QString, text);
    QFETCH(double, bar);
    SyncCard card;
    card.resize(300, 60);
    card.show();
    auto* status_dot = card.findChild<QLabel*>(QStringLiteral("status_dot"));
    auto* status_label = card.findChild<QLabel*>(QStringLiteral("status_label"));
    auto* thin_bar = card.findChild<ThinBar*>(QStringLiteral("sync_bar"));
    QVERIFY(status_dot && status_label && thin_bar);
    auto show = [&] {
        if (look == QLatin1String("sync"))
            card.set_sync(synced, progress, words, QStringLiteral("812,320 of 812,790 blocks"));
        else if (look == QLatin1String("starting"))
            card.set_starting(words, static_cast<int>(progress));
        else if (look == QLatin1String("stopping"))
            card.set_stopping();
        else
            card.set_idle();
    };
    // From another look first, so the dot has to change colour and the bar its state.
    card.set_sync(!synced, 0.25);
    show();
    QCOMPARE(styled_color(status_dot), QColor(dot));
    QCOMPARE(status_label->text(), text);
    QCOMPARE(card.bar_share(), bar);
    if (bar >= 0) {
        QVERIFY(thin_bar->isVisible());
        QCOMPARE(thin_bar->color(), QColor(dot)); // in the card's own colour
        // Under the text, inside the card, clear of its border in either layout.
        for (bool compact : {false, true}) {
            card.set_compact(compact);
            const QRect g = thin_bar->geometry();
            QVERIFY(g.top() > status_label->geometry().bottom());
            QVERIFY(card.rect().contains(g));
            QVERIFY2(card.height() - Theme::card_border - (g.bottom() + 1) >=
                         Theme::progress_bar_gap,
                     qPrintable(QStringLiteral("compact %1: bar at %2..%3 of %4")
                                    .arg(compact)
                                    .arg(g.top())
                                    .arg(g.bottom())
                                    .arg(card.height())));
        }
        card.set_compact(false);
    }
    show();
    QCOMPARE(styled_color(status_dot), QColor(dot));
    // The blocks are in the tooltip and read with the state, only where the node is synced
    // or syncing.
    if (look == QLatin1String("sync")) {
        QCOMPARE(card.toolTip(), QStringLiteral("812,320 of 812,790 blocks"));
        QCOMPARE(card.spoken_value(), text + QStringLiteral(", 812,320 of 812,790 blocks"));
    } else {
        QCOMPARE(card.spoken_value(), text);
    }
}

// A rough time left, only once the samples span enough and the blocks move.
void TestWidgets::sync_estimate_data() {
    QTest::addColumn<QVector<QPoint>>("samples"); // seconds, blocks
    QTest::addColumn<int>("headers");
    QTest::addColumn<QString>("left");
    QTest::newRow("one sample") << QVector<QPoint>{{0, 100}} << 1000 << QString();
    QTest::newRow("too short a span") << QVector<QPoint>{{0, 100}, {20, 300}} << 1000 << QString();
    QTest::newRow("no blocks gained") << QVector<QPoint>{{0, 100}, {60, 100}} << 1000 << QString();
    QTest::newRow("caught up") << QVector<QPoint>{{0, 100}, {60, 1000}} << 1000 << QString();
    // 10 blocks a second, 9000 behind: 15 minutes.
    QTest::newRow("minutes, to ten")
        << QVector<QPoint>{{0, 400}, {60, 1000}} << 10000 << "about 20 min left";
    QTest::newRow("a few minutes")
        << QVector<QPoint>{{0, 0}, {60, 600}} << 3000 << "about 4 min left";
    // One block a second, 7200 behind.
    QTest::newRow("hours") << QVector<QPoint>{{0, 0}, {60, 60}} << 7260 << "about 2 h left";
    QTest::newRow("days") << QVector<QPoint>{{0, 0}, {60, 60}} << 300060 << "about 3 days left";
    // Older samples leave the window: the rate is that of the last minutes.
    QTest::newRow("the last minutes count")
        << QVector<QPoint>{{0, 0}, {60, 6000}, {400, 6060}, {460, 6120}} << 13320
        << "about 2 h left";
    QTest::newRow("a chain that went back starts again")
        << QVector<QPoint>{{0, 5000}, {60, 100}, {70, 200}} << 1000 << QString();
}

void TestWidgets::sync_estimate() {
    QFETCH(QVector<QPoint>, samples);
    QFETCH(int, headers);
    SyncEstimate estimate;
    for (const QPoint& s : samples)
        estimate.add(s.x() * 1000LL, s.y(), headers);
    QTEST(estimate.left(), "left");
}

// The console holds 500 lines, so first is total - 500 + 1 once that is passed: 501 gives 2, 600
// gives 101 and 1200 gives 701. The batch of 600 is larger than the whole console and must lose
// its own first 100 lines.
void TestWidgets::console_keeps_newest_lines_data() {
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("batch");
    QTest::addColumn<int>("first");
    QTest::newRow("one line") << 1 << 1 << 1;
    QTest::newRow("501 single lines") << 501 << 1 << 2;
    QTest::newRow("501 in batches of 7") << 501 << 7 << 2;
    QTest::newRow("one batch of 600") << 600 << 600 << 101;
    QTest::newRow("1200 in batches of 500") << 1200 << 500 << 701;
}

void TestWidgets::console_keeps_newest_lines() {
    QFETCH(int, total);
    QFETCH(int, batch);
    QFETCH(int, first);
    ConsoleOutput console;
    int n = 0;
    while (n < total) {
        // Single lines go through append_message() and larger batches through append_messages(),
        // so both ways in have to drop old lines alike.
        if (batch == 1) {
            ++n;
            console.append_message(QStringLiteral("line %1").arg(n), QStringLiteral("#A0A0A0"));
            continue;
        }
        QVector<ConsoleLine> lines;
        // Stops at total as well, so the last batch may be short: 501 in sevens is 71 full batches
        // and one of 4.
        while (lines.size() < batch && n < total)
            lines.append({QStringLiteral("line %1").arg(++n), QStringLiteral("#A0A0A0")});
        console.append_messages(lines);
    }
    const QTextDocument* doc = console.document();
    // A new document already has one empty block. The first message must fill it, or one line
    // would count as two blocks.
    QCOMPARE(doc->blockCount(), total - first + 1);
    int expected = first;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next(), ++expected) {
        // The time itself changes from run to run, so only the stamp's form is checked, and the
        // message is compared without it.
        QVERIFY2(has_console_stamp(b.text()), qPrintable(b.text()));
        QCOMPARE(console_message(b.text()), QStringLiteral("line %1").arg(expected));
    }
}

void TestWidgets::console_line_spans_data() {
    QTest::addColumn<QString>("color");
    QTest::newRow("log") << "#A0A0A0";
    QTest::newRow("info") << "#4ADE80";
    QTest::newRow("error") << "#FF6B6B";
    QTest::newRow("stop") << "#FBBF24";
}

void TestWidgets::console_line_spans() {
    QFETCH(QString, color);
    ConsoleOutput console;
    // A line in another colour comes first, so a format left over from it would show up in the
    // line under test.
    console.append_message(QStringLiteral("first"), QStringLiteral("#4ADE80"));
    console.append_message(QStringLiteral("hello node"), color);
    const auto parts = fragments(console.document()->lastBlock());
    // One fragment for the stamp and one for the message: the stamp keeps its own grey whatever
    // colour the message has.
    QCOMPARE(parts.size(), 2);
    QVERIFY(has_console_stamp(parts[0].text()));
    QCOMPARE(parts[0].text().size(), console_stamp_length);
    QCOMPARE(parts[0].charFormat().foreground().color(), QColor(QStringLiteral("#888888")));
    QCOMPARE(parts[1].text(), QStringLiteral("hello node"));
    QCOMPARE(parts[1].charFormat().foreground().color(), QColor(color));
}

void TestWidgets::console_shows_markup_literally_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("bold tag") << "<b>bold</b>"
                              << "<b>bold</b>";
    QTest::newRow("entities") << "&amp; &lt;x&gt; &#65;"
                              << "&amp; &lt;x&gt; &#65;";
    QTest::newRow("image") << "<img src=\"x.png\">"
                           << "<img src=\"x.png\">";
    QTest::newRow("comment") << "a<!-- b -->c"
                             << "a<!-- b -->c";
    QTest::newRow("table") << "<table><tr><td>1</td></tr></table>"
                           << "<table><tr><td>1</td></tr></table>";
    // Line ends reach the console as the supervisor cleaned them, and stay on the line.
    QTest::newRow("newline") << OutsideText::clean(QStringLiteral("one\ntwo\r\nthree"))
                             << "one\\u000Atwo\\u000D\\u000Athree";
    QTest::newRow("escape") << "\x1b[31mred\x1b[0m"
                            << "\x1b[31mred\x1b[0m";
}

void TestWidgets::console_shows_markup_literally() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    ConsoleOutput console;
    console.append_message(message, QStringLiteral("#A0A0A0"));
    const QTextDocument* doc = console.document();
    QCOMPARE(doc->blockCount(), 1);
    QCOMPARE(console_message(doc->toPlainText()), shown);
    // Equal text does not rule out applied markup, so the formats are checked too: no bold run and
    // no image.
    for (const QTextFragment& f : fragments(doc->firstBlock())) {
        QVERIFY(f.charFormat().fontWeight() != QFont::Bold);
        QVERIFY(!f.charFormat().isImageFormat());
    }
}

void TestWidgets::console_follows_newest_line() {
    ConsoleOutput console;
    console.resize(400, 200);
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));
    QVector<ConsoleLine> lines;
    for (int i = 0; i < 300; ++i)
        lines.append({QStringLiteral("burst %1").arg(i), QStringLiteral("#A0A0A0")});
    console.append_messages(lines);
    console.append_message(QStringLiteral("last"), QStringLiteral("#4ADE80"));
    QVERIFY(console.textCursor().atEnd());
    QScrollBar* bar = console.verticalScrollBar();
    // Without this the next check could pass for the wrong reason, since 0 equals 0 when there is
    // nothing to scroll.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(console.viewport()->rect().contains(console.cursorRect()));
}

namespace {
QVector<QPair<int, QString>> announced; // where a text was inserted, and the text
QStringList logged;
} // namespace

// A screen reader reads what the console announced once the append is done: the place it is
// told of still holds that text, however many old lines the console dropped. Dropping them
// after the new ones were announced made a full console's reader ask past its end ("Position
// '70495' out of range").
void TestWidgets::console_announces_places_that_stay() {
    ConsoleOutput console;
    console.resize(400, 200);
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));
    QVector<ConsoleLine> lines;
    for (int i = 0; i < ConsoleOutput::max_lines; ++i)
        lines.append({QStringLiteral("an older line of the console, number %1").arg(i), QColor()});
    console.append_messages(lines);

    // What Qt's text control announces to a reader: each change of the document, with the
    // text inserted as it stood then (on the offscreen platform no bridge hears it).
    announced.clear();
    logged.clear();
    QTextDocument* doc = console.document();
    QObject::connect(doc, &QTextDocument::contentsChange, &console,
                     [doc](int from, int, int added) {
                         if (added == 0)
                             return;
                         QTextCursor inserted(doc);
                         inserted.setPosition(from);
                         inserted.setPosition(qMin(doc->characterCount() - 1, from + added),
                                              QTextCursor::KeepAnchor);
                         announced.append({from, inserted.selectedText()});
                     });
    const QtMessageHandler messages = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { logged << message; });
    console.append_messages(
        {{QStringLiteral("new"), QColor()}, {QStringLiteral("newer"), QColor()}});
    QStringList read;
    QAccessibleTextInterface* text =
        QAccessible::queryAccessibleInterface(&console)->textInterface();
    for (const auto& a : qAsConst(announced))
        read << (text ? text->text(a.first, a.first + a.second.size()) : QString());
    qInstallMessageHandler(messages);

    QCOMPARE(logged, QStringList());
    QVERIFY(!announced.isEmpty());
    for (int i = 0; i < announced.size(); ++i)
        QCOMPARE(read[i], QString(announced[i].second).replace(QChar::ParagraphSeparator, '\n'));
    QCOMPARE(console.document()->blockCount(), ConsoleOutput::max_lines);
}

// Lines come bounded from where they entered; the console shows the longest of them whole,
// a warning sign before a line the supervisor has cut included.
void TestWidgets::console_shows_bounded_lines_whole() {
    ConsoleOutput console;
    const QString longest =
        OutsideText::clean(QString(OutsideText::max_chars + 10, QLatin1Char('x')) + "failed");
    QCOMPARE(longest, QString(OutsideText::max_chars, QLatin1Char('x')) + QChar(0x2026));
    const QString warning = QStringLiteral("⚠️ ") + longest;
    console.append_message(longest, QStringLiteral("#A0A0A0"));
    console.append_message(warning, QStringLiteral("#FF6B6B"));
    const QStringList lines = console.toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(console_message(lines[0]), longest);
    QCOMPARE(console_message(lines[1]), warning);
}

// Whatever cleaning lets through, the console shows as it is, on one line of one block:
// every code point of the first plane and the format characters and emoji beyond it.
void TestWidgets::console_keeps_clean_text_on_one_line() {
    QVector<QString> texts;
    // Makes 1024 texts of 64 code points each. The letter before every one keeps neighbours apart:
    // surrogates cannot pair up, and a combining mark has something to sit on.
    for (char32_t first = 0; first < 0x10000; first += 64) {
        QString text;
        for (char32_t cp = first; cp < first + 64; ++cp)
            text += QLatin1Char('a') + QChar(static_cast<ushort>(cp));
        texts.append(text);
    }
    // Samples beyond the first plane: two emoji ranges, the tag characters, and the last 64 code
    // points of two planes. They need fromUcs4(), as one QChar holds 16 bits.
    for (char32_t first : {0x1F300u, 0x1F900u, 0xE0000u, 0xE0040u, 0x1FFC0u, 0x10FFC0u}) {
        QString text;
        for (char32_t cp = first; cp < first + 64; ++cp)
            text += QLatin1Char('a') + QString::fromUcs4(&cp, 1);
        texts.append(text);
    }
    // Goes in steps of max_lines, so no console drops a line and block i always matches lines[i].
    for (int from = 0; from < texts.size(); from += ConsoleOutput::max_lines) {
        ConsoleOutput console;
        // With wrapping off, a second row can come only from a character that breaks the line,
        // which is what the row count below looks for.
        console.setLineWrapMode(QPlainTextEdit::NoWrap);
        QVector<ConsoleLine> lines;
        for (int i = from; i < qMin(texts.size(), from + ConsoleOutput::max_lines); ++i)
            lines.append({OutsideText::clean(texts[i]), QStringLiteral("#A0A0A0")});
        console.append_messages(lines);
        QTextDocument* doc = console.document();
        QCOMPARE(doc->blockCount(), lines.size());
        int i = 0;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next(), ++i) {
            QCOMPARE(console_message(b.text()), lines[i].message);
            doc->documentLayout()->blockBoundingRect(b); // lays the block out
            // The block count cannot show this: a line separator such as U+2028 breaks the row
            // inside a block without starting a new one.
            QVERIFY2(b.layout()->lineCount() == 1, qPrintable(lines[i].message.left(16)));
        }
    }
}

// A line that begins in a right-to-left script keeps its time stamp on the left.
void TestWidgets::console_lines_run_left_to_right() {
    ConsoleOutput console;
    console.resize(600, 200);
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));
    console.append_message(QStringLiteral("שלום peer=3 198.51.100.1"), QStringLiteral("#A0A0A0"));
    const QTextBlock block = console.document()->firstBlock();
    console.document()->documentLayout()->blockBoundingRect(block); // lays the block out
    QCOMPARE(block.textDirection(), Qt::LeftToRight);
    const QTextLine line = block.layout()->lineAt(0);
    // The x of the line's start must be smaller than that of position 10. Under a right-to-left
    // base direction the line would begin at the right edge instead.
    QVERIFY(line.cursorToX(0) < line.cursorToX(10));
}

// Both directions of resizing matter: the console starts 600 wide, so 300 makes more rows and 900
// fewer. The Devanagari row has the longest lines in a script that is costly to shape.
void TestWidgets::console_resize_lays_out_what_shows_data() {
    QTest::addColumn<QString>("words"); // repeated to the line's length
    QTest::addColumn<int>("chars");
    QTest::addColumn<int>("width"); // after the resize
    QTest::newRow("short lines, narrower") << "peer=3 height=812000 " << 220 << 300;
    QTest::newRow("longest lines, wider") << "received block " << OutsideText::max_chars << 900;
    QTest::newRow("longest Devanagari, narrower")
        << QStringLiteral("क्षत्रिय स्वास्थ्य ") << OutsideText::max_chars << 300;
}

// A full console breaks only the lines on screen into rows when its width changes, whatever
// it holds, and still shows the newest line; a line scrolled to is broken then.
void TestWidgets::console_resize_lays_out_what_shows() {
    QFETCH(QString, words);
    QFETCH(int, chars);
    QFETCH(int, width);
    ConsoleOutput console;
    console.resize(600, 200);
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));
    QVector<ConsoleLine> lines;
    for (int i = 0; i < ConsoleOutput::max_lines; ++i) {
        QString text = QString::number(i) + QLatin1Char(' ');
        // Adds whole phrases until the text is long enough; left(chars) below then cuts it to the
        // exact length. The number in front makes each line different.
        while (text.size() < chars)
            text += words;
        lines.append({text.left(chars), QStringLiteral("#A0A0A0")});
    }
    console.append_messages(lines);
    // Paints once at the old width, so that rows exist which the resize can make stale.
    console.grab();

    console.resize(width, 200);
    console.grab(); // paints, as the window does
    const QTextDocument* doc = console.document();
    int laid_out = 0;
    // A block that has not been laid out reports 0 rows, so this counts the blocks that were
    // broken since the resize. Laying out all of them would show here as max_lines.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        laid_out += b.layout()->lineCount() > 0;
    // Each line on screen shows one row at least.
    const int rows_on_screen =
        console.viewport()->height() / console.fontMetrics().lineSpacing() + 2;
    // The 2 added above allows for a row cut off at the top and one at the bottom. For example,
    // 196 pixels at 15 a row give 13 + 2 = 15 blocks at most.
    QVERIFY2(laid_out <= rows_on_screen, qPrintable(QString::number(laid_out)));
    QScrollBar* bar = console.verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(console.viewport()->rect().intersects(console.cursorRect()));
    // Rows broken for the old width leave nothing to scroll sideways to.
    QCOMPARE(console.horizontalScrollBar()->maximum(), 0);

    // Jumps to the oldest line, which was off screen during the resize. The paint that follows has
    // to break it into rows.
    bar->setValue(0);
    console.grab();
    const QTextLayout* first = doc->firstBlock().layout();
    QVERIFY(first->lineCount() > 1);
    // Rows still broken for the old width of 600 would reach past the edge of the narrower
    // console.
    QVERIFY(first->boundingRect().right() <= console.viewport()->width());
}

void TestWidgets::console_wrapped_rows_start_past_stamp_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<qreal>("points"); // 9 points at 100 %, 125 %, 150 %, 200 %
    QTest::addColumn<QString>("message");
    // Puts 66 characters, 46 of them spaces, before a text that looks like a time stamp. Wrapping
    // can bring it to the start of a row, where it would pass for a line of the program's own.
    const QString fake = QStringLiteral("T27 peer said: hello") + QString(46, QLatin1Char(' ')) +
                         QStringLiteral("[18:00:00] Daemon stopped cleanly.");
    QTest::newRow("a time stamp in the message") << "Consolas" << 9.0 << fake;
    QTest::newRow("at 125 %") << "Consolas" << 11.25 << fake;
    QTest::newRow("at 150 %") << "Consolas" << 13.5 << fake;
    QTest::newRow("at 200 %") << "Consolas" << 18.0 << fake;
    // Here characters differ in width, so the indent has to come from measuring the stamp and not
    // from a count of characters times one width.
    QTest::newRow("proportional font") << "DejaVu Sans" << 9.0 << fake;
    // Has no space to break at, so the word itself must be split, and the pieces need the indent
    // too.
    QTest::newRow("one long word") << "Consolas" << 9.0 << QString(300, QLatin1Char('x'));
    QTest::newRow("right to left")
        << "Consolas" << 9.0 << QStringLiteral("שלום עולם ").repeated(20);
}

// Every row a line wraps onto starts past the time stamp, so none can pass for a line of its
// own; the first row is as a line that fits.
void TestWidgets::console_wrapped_rows_start_past_stamp() {
    QFETCH(QString, family);
    QFETCH(qreal, points);
    QFETCH(QString, message);
    FontSetup::install_substitutes();
    ConsoleOutput console;
    QFont font(family);
    font.setPointSizeF(points);
    console.setFont(font);
    console.resize(360, 300);
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));
    // A line that fits on one row, kept as the measure of where a first row starts.
    console.append_message(QStringLiteral("short"), QStringLiteral("#A0A0A0"));
    console.append_message(message, QStringLiteral("#A0A0A0"));
    const QTextBlock block = console.document()->lastBlock();
    QAbstractTextDocumentLayout* doc_layout = console.document()->documentLayout();
    doc_layout->blockBoundingRect(block.previous()); // lays the blocks out
    doc_layout->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    QVERIFY(layout->lineCount() > 1);

    const QTextLine first = layout->lineAt(0);
    QCOMPARE(first.x(), block.previous().layout()->lineAt(0).x());
    // The whole stamp has to be on the first row; if it were split, the indent of the rows below
    // would match nothing.
    QVERIFY(first.textLength() >= console_stamp_length);
    // Measured for the viewport, the device the text is painted on, so that its resolution enters
    // into the width.
    const qreal stamp = QFontMetricsF(console.font(), console.viewport())
                            .horizontalAdvance(block.text().left(console_stamp_length));
    for (int i = 1; i < layout->lineCount(); ++i) {
        const QTextLine row = layout->lineAt(i);
        // naturalTextRect() covers the text itself rather than the width offered to the row, so it
        // shows where the letters really start. One pixel is allowed for rounding.
        QVERIFY2(row.naturalTextRect().left() >= first.x() + stamp - 1,
                 qPrintable(block.text().mid(row.textStart(), row.textLength())));
        QVERIFY(row.naturalTextRect().right() <= console.viewport()->width());
    }
}

// Any direction other than outbound gets the blue dot, so an unknown word shows as inbound. Uptime
// stays in minutes however large: 1440 reads 1440m, not one day.
void TestWidgets::peer_row_columns_data() {
    QTest::addColumn<PeerEntry>("entry");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("uptime");
    QTest::newRow("outbound") << peer("203.0.113.7:25170", "outbound", "/Quarnel:1.2.0/", 5)
                              << "🟢"
                              << "5m";
    QTest::newRow("inbound") << peer("[2001:db8::1]:25170", "inbound", "/Quarnel:1.1.0/", 1) << "🔵"
                             << "1m";
    QTest::newRow("other direction") << peer("10.0.0.2:1", "weird", "", 1440) << "🔵"
                                     << "1440m";
    QTest::newRow("hostile strings")
        << peer("<b>x</b>&amp;", "outbound", "<img src=x>", 2) << "🟢"
        << "2m";
}

// A row's four cells: their texts, as plain text, and their widths: the address takes what
// the fixed columns leave.
void TestWidgets::peer_row_columns() {
    QFETCH(PeerEntry, entry);
    QFETCH(QString, dir);
    QFETCH(QString, uptime);
    PeersModel model;
    model.set_peers({entry});
    QCOMPARE(model.columnCount(), 4);
    QCOMPARE(cell_text(model, 0), dir);
    QCOMPARE(cell_text(model, 1), entry.ip);
    QCOMPARE(shown_tooltip(cell_text(model, 1, Qt::ToolTipRole)), entry.ip);
    QCOMPARE(cell_text(model, 2), entry.version);
    QCOMPARE(cell_text(model, 3), uptime);

    const QRect narrow(0, 0, 600, PeerItem::row_height());
    const QRect wide(0, 0, 900, PeerItem::row_height());
    const int fixed[4] = {20, -1, 150, 50};
    for (int i : {0, 2, 3}) {
        QCOMPARE(PeerItem::cell_rect(narrow, i).width(), fixed[i]);
        QCOMPARE(PeerItem::cell_rect(wide, i).width(), fixed[i]);
    }
    QCOMPARE(PeerItem::cell_rect(wide, 1).width(), PeerItem::cell_rect(narrow, 1).width() + 300);
    for (int c = 1; c < 4; ++c)
        QCOMPARE(PeerItem::cell_rect(wide, c).left(),
                 PeerItem::cell_rect(wide, c - 1).right() + 1 + 10);
}

void TestWidgets::peer_uptime_fits_its_column_data() {
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("one minute") << 1 << "1m"
                                << "1 minute";
    QTest::newRow("most in minutes") << 9999 << "9999m"
                                     << "9999 minutes";
    QTest::newRow("days and hours") << 10 * 1440 + 3 * 60 + 59 << "10d 3h"
                                    << "14639 minutes";
    QTest::newRow("most with hours") << 100 * 1440 - 1 << "99d 23h"
                                     << "143999 minutes";
    QTest::newRow("days") << 648715 << "450d"
                          << "648715 minutes";
    QTest::newRow("most in days") << 100000 * 1440 - 1 << "99999d"
                                  << "143999999 minutes";
    QTest::newRow("the most a peer can have") << std::numeric_limits<int>::max() << "4085y"
                                              << "2147483647 minutes";
}

// Whatever the uptime, its text is whole in the fixed column at every scale; a screen reader
// hears the minutes.
void TestWidgets::peer_uptime_fits_its_column() {
    QFETCH(int, minutes);
    QFETCH(QString, shown);
    QFETCH(QString, spoken);
    PeersModel model;
    model.set_peers({peer(QStringLiteral("203.0.113.7:7447"), "outbound", "v", minutes)});
    QCOMPARE(cell_text(model, 3), shown);
    QCOMPARE(cell_text(model, 3, Qt::AccessibleTextRole), spoken);
    const int room = PeerItem::cell_rect(QRect(0, 0, 900, PeerItem::row_height()), 3).width();
    for (int dpi : {96, 120, 144, 192}) {
        // The font as a screen of that density draws it, measured in logical pixels.
        QImage screen(1, 1, QImage::Format_ARGB32);
        screen.setDotsPerMeterX(qRound(dpi / 0.0254));
        screen.setDotsPerMeterY(qRound(dpi / 0.0254));
        const qreal width =
            QFontMetricsF(Theme::peer_uptime().font, &screen).horizontalAdvance(shown) * 96 / dpi;
        QVERIFY2(width <= room, qPrintable(QStringLiteral("%1 dpi: %2").arg(dpi).arg(width)));
    }
}

void TestWidgets::peer_row_shows_cleaned_text_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("controls") << QStringLiteral("1.2.3.4\x01:\t5\n")
                              << QStringLiteral("1.2.3.4\\u0001: 5\\u000A");
    QTest::newRow("terminal colour") << QStringLiteral("\x1b[31m/Quarnel:1.0/\x7f\r")
                                     << QStringLiteral("\\u001B[31m/Quarnel:1.0/\\u007F\\u000D");
    QTest::newRow("format characters")
        << QStringLiteral("198.51.100.1\u202E:1\u200B\u2066/Quarnel\uFEFF:1.0/")
        << QStringLiteral("198.51.100.1:1/Quarnel:1.0/");
    QTest::newRow("separators") << QStringLiteral("a\u2028b\u2029c\u0085d")
                                << QStringLiteral("a\\u2028b\\u2029c\\u0085d");
}

// A peer's own strings show what they hold: a control as a visible escape, a format
// character not at all, so that none can garble the row or fake its layout.
void TestWidgets::peer_row_shows_cleaned_text() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // As the poller hands a peer's strings over: cleaned where they entered.
    const QString cleaned = OutsideText::clean_peer(text);
    PeersModel model;
    model.set_peers({peer(cleaned, QStringLiteral("inbound"), cleaned, 3)});
    QCOMPARE(cell_text(model, 1), shown);
    QCOMPARE(shown_tooltip(cell_text(model, 1, Qt::ToolTipRole)), shown);
    QCOMPARE(cell_text(model, 2), shown);
    for (int column : {1, 2})
        for (int role : {int(Qt::DisplayRole), int(Qt::AccessibleTextRole)})
            for (const QChar ch : cell_text(model, column, role))
                QVERIFY2(ch.category() != QChar::Other_Control &&
                             ch.category() != QChar::Other_Format,
                         qPrintable(QString::number(ch.unicode(), 16)));
}

void TestWidgets::peer_row_long_version_keeps_its_width() {
    const QString version = QStringLiteral("/Quarnel:9.9.9/") + QString(285, QLatin1Char('w'));
    const QString shown = PeerItem::elided(2, version, 150);
    QVERIFY(shown.endsWith(QStringLiteral("…")));
    QVERIFY(version.startsWith(shown.chopped(1)));
    QVERIFY(QFontMetrics(Theme::peer_version().font).horizontalAdvance(shown) <= 150);

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* table = new PeersTable(&window);
    layout->addWidget(table);
    table->set_peers(
        {peer(QStringLiteral("198.51.100.1:25170"), QStringLiteral("outbound"), version, 12)});
    window.resize(600, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto width = [table](int column) {
        return PeerItem::cell_rect(table->row_rect(0), column).width();
    };
    QCOMPARE(width(2), 150);
    const int narrow_ip = width(1);
    window.resize(900, 200);
    QTRY_COMPARE(width(1), narrow_ip + 300);
    QCOMPARE(width(2), 150);
    QCOMPARE(width(0), 20);
    QCOMPARE(width(3), 50);
}

// A new list shows in the same table; the current cell stays on its peer, wherever that is
// now, without scrolling.
void TestWidgets::peer_row_updates_in_place() {
    PeersTable table;
    table.resize(600, 300);
    table.set_peers({peer(QStringLiteral("203.0.113.7"), QStringLiteral("outbound"),
                          QStringLiteral("Quarnel:1.4.2"), 5)});
    table.setCurrentIndex(table.model()->index(0, 2));
    table.set_peers({peer(QStringLiteral("198.51.100.9"), QStringLiteral("inbound"),
                          QStringLiteral("Quarnel:1.5.0"), 61),
                     peer(QStringLiteral("203.0.113.7"), QStringLiteral("outbound"),
                          QStringLiteral("Quarnel:1.4.3"), 6)});
    const QAbstractItemModel* model = table.model();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(cell_text(*model, 0), QStringLiteral("🔵"));
    QCOMPARE(cell_text(*model, 1), QStringLiteral("198.51.100.9"));
    QCOMPARE(shown_tooltip(cell_text(*model, 1, Qt::ToolTipRole)), QStringLiteral("198.51.100.9"));
    QCOMPARE(cell_text(*model, 2), QStringLiteral("Quarnel:1.5.0"));
    QCOMPARE(cell_text(*model, 3), QStringLiteral("61m"));
    QCOMPARE(table.currentIndex(), model->index(1, 2));
    table.set_peers({peer(QStringLiteral("192.0.2.1"), QStringLiteral("outbound"),
                          QStringLiteral("Quarnel:1.4.3"), 6)});
    QCOMPARE(table.currentIndex(), table.model()->index(0, 2)); // gone: the same place
}

void TestWidgets::emoji_label_draws_like_a_label_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("green") << QStringLiteral("🟢");
    QTest::newRow("blue") << QStringLiteral("🔵");
    QTest::newRow("letter") << QStringLiteral("x");
}

// The cached picture of a glyph that fits its box shows what a label would draw there.
void TestWidgets::emoji_label_draws_like_a_label() {
    QFETCH(QString, text);
    const QFont font(QStringLiteral("Segoe UI"), 10);
    QLabel plain;
    plain.setFont(font);
    QPalette palette = plain.palette();
    palette.setColor(QPalette::WindowText, QColor(0xE0, 0xE0, 0xE0));
    plain.setPalette(palette);
    plain.setAlignment(Qt::AlignCenter);
    plain.setText(text);
    plain.setFixedSize(20, 18);
    // Both on the same ground, in pixmaps, whose fonts take the screen's dots per inch.
    QPixmap label(20, 18);
    label.fill(QColor(30, 30, 30));
    QPixmap picture = label.copy();
    plain.render(&label, QPoint(), QRegion(), QWidget::RenderFlags());
    PeerItem item;
    QPainter(&picture).drawPixmap(
        0, 0, item.picture(text, font, plain.logicalDpiY(), QSize(20, 18), 1.0));
    QCOMPARE(picture.toImage(), label.toImage());
}

void TestWidgets::peer_emoji_fits_its_box_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("points");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("a huge emoji") << QStringLiteral("🟢") << 90 << 1.0;
    QTest::newRow("a huge block at 150 %") << QStringLiteral("█") << 90 << 1.5;
    QTest::newRow("a tall thin glyph") << QStringLiteral("|") << 120 << 1.25;
    QTest::newRow("a thin glyph inside the box") << QStringLiteral("|") << 10 << 1.5;
    QTest::newRow("nothing") << QString() << 10 << 1.0;
}

// Whatever the font hands back, the picture keeps the box the row gives it: a glyph larger
// than the box is fitted into a square of the font's size in the box's middle, so no row is
// higher for a glyph's bitmap.
void TestWidgets::peer_emoji_fits_its_box() {
    QFETCH(QString, text);
    QFETCH(int, points);
    QFETCH(qreal, ratio);
    const QFont font(QStringLiteral("Segoe UI"), points);
    const QSize box(20, 18);
    PeerItem item;
    const QImage image = item.picture(text, font, 96, box, ratio).toImage();
    QCOMPARE(image.size(), box * ratio);
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                ink |= QRect(x, y, 1, 1);
    QCOMPARE(ink.isEmpty(), text.isEmpty());
    if (!text.isEmpty()) {
        // The font's size, at most the box's.
        const int side =
            qMin(qRound(box.height() * ratio), qRound(QFontInfo(font).pixelSize() * ratio));
        QVERIFY2(ink.width() <= side && ink.height() <= side && ink.height() >= side - 2,
                 qPrintable(QStringLiteral("%1x%2").arg(ink.width()).arg(ink.height())));
        QVERIFY(qAbs(ink.center().x() - image.rect().center().x()) <= 1);
    }

    // The rows' height is the theme's: the fonts of their texts and the row's padding.
    int text_height = 0;
    for (const QFont& f : {Theme::peer_dir().font, Theme::peer_ip().font,
                           Theme::peer_version().font, Theme::peer_uptime().font})
        text_height = qMax(text_height, QFontMetrics(f).height());
    QCOMPARE(PeerItem::row_height(), qMax(40, text_height + 24));
    PeersTable table;
    table.set_peers({peer(QStringLiteral("203.0.113.7"), QStringLiteral("outbound"), "v", 1)});
    QCOMPARE(table.rowHeight(0), PeerItem::row_height() + 4);
}

void TestWidgets::peer_row_long_addresses_data() {
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("kept");
    const QString onion =
        QStringLiteral("ghhnjwq3vw7m5kitoxjsffx4truaqzk772cmudxepcqzmotixp4o4jj7.onion");
    const QString i2p =
        QStringLiteral("fuefcubpjxtqqfoeatdog5e3idvjeigp23u3omy4gqigr6m7ou7a.b32.i2p");
    const QString v6 = QStringLiteral("2001:0db8:85a3:0000:0000:8a2e:0370:7334");
    QTest::newRow("onion") << onion << onion;
    QTest::newRow("i2p") << i2p << i2p;
    QTest::newRow("ipv6 in full") << v6 << v6;
    const QString huge(10 * 1024 * 1024, QLatin1Char('a'));
    // As the poller hands it over: bounded before anything else reads it.
    QTest::newRow("10 MB") << OutsideText::clean_peer(huge)
                           << huge.left(OutsideText::peer_max_chars) + QChar(0x2026);
}

// A long address shortens in the middle, so both of its ends stay readable, and the row
// stays as wide as its place; the tooltip holds what the row keeps of it.
void TestWidgets::peer_row_long_addresses() {
    QFETCH(QString, ip);
    QFETCH(QString, kept);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* table = new PeersTable(&window);
    layout->addWidget(table);
    table->set_peers({peer(ip, QStringLiteral("inbound"), QStringLiteral("Quarnel:1.4.2"), 3)});
    window.resize(520, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(cell_text(*table->model(), 1), kept);
    QCOMPARE(shown_tooltip(cell_text(*table->model(), 1, Qt::ToolTipRole)), kept);
    const QRect row = table->row_rect(0);
    QTRY_COMPARE(row.width(), window.contentsRect().width() - layout->contentsMargins().left() -
                                  layout->contentsMargins().right());
    const QRect address = PeerItem::cell_rect(row, 1);
    const QString text = PeerItem::elided(1, kept, address.width());
    const int cut = text.indexOf(QChar(0x2026));
    QVERIFY2(cut > 0, qPrintable(text));
    QVERIFY(kept.startsWith(text.left(cut)));
    QVERIFY(kept.endsWith(text.mid(cut + 1)));
    QVERIFY(QFontMetrics(Theme::peer_ip().font).horizontalAdvance(text) <= address.width());
    QVERIFY(address.right() < PeerItem::cell_rect(row, 2).left());
    QCOMPARE(PeerItem::cell_rect(row, 2).width(), 150);
    QCOMPARE(PeerItem::cell_rect(row, 3).width(), 50);
    QVERIFY(PeerItem::cell_rect(row, 3).right() < row.right());
}

void TestWidgets::peer_row_address_runs_left_to_right_data() {
    QTest::addColumn<QString>("ip");
    QTest::newRow("Latin") << QStringLiteral("seed.example");
    QTest::newRow("Hebrew") << QStringLiteral("שלום.example");
    QTest::newRow("Arabic") << QStringLiteral("مثال.example");
}

// Every address starts at the left of its cell, as the column header and the other rows do.
void TestWidgets::peer_row_address_runs_left_to_right() {
    QFETCH(QString, ip);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* table = new PeersTable(&window);
    layout->addWidget(table);
    table->set_peers({peer(ip, QStringLiteral("inbound"), QStringLiteral("Quarnel:1.4.2"), 3)});
    window.resize(700, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect cell_rect = PeerItem::cell_rect(table->row_rect(0), 1);
    QVERIFY(cell_rect.width() > 300);
    // Where the text's first column of ink stands: the first that is not the cell's ground.
    const QImage image = table->grab().toImage();
    const int ground = qGray(image.pixel(cell_rect.topLeft()));
    int first_ink = cell_rect.right();
    for (int x = cell_rect.left(); x < first_ink; ++x)
        for (int y = cell_rect.top(); y <= cell_rect.bottom(); ++y)
            if (std::abs(qGray(image.pixel(x, y)) - ground) > 64)
                first_ink = std::min(first_ink, x);
    QVERIFY2(first_ink < cell_rect.left() + cell_rect.width() / 4,
             qPrintable(QStringLiteral("ink from x=%1 in %2..%3")
                            .arg(first_ink)
                            .arg(cell_rect.left())
                            .arg(cell_rect.right())));
    QCOMPARE(shown_tooltip(cell_text(*table->model(), 1, Qt::ToolTipRole)), ip);
}

// The list a new one replaces is freed on the disposer's thread, not on the GUI thread, and
// is gone once the model is.
void TestWidgets::peers_view_frees_old_list_elsewhere() {
    PeerList old(100000, peer(QStringLiteral("203.0.113.7:7447"), QStringLiteral("inbound"),
                              QStringLiteral("/Quarnel:1.4.2/"), 3));
    // Held by nothing but the list.
    old.last().ip = QString::fromLatin1("198.51.100.99:7447"); // on the heap, unlike a literal
    const QString probe = old.last().ip;
    bool held = false;
    {
        PeersModel model;
        auto* disposer = model.findChild<Disposer*>(QStringLiteral("peers_disposer"));
        QVERIFY(disposer);
        std::promise<void> open;
        disposer->dispose(Gate(open.get_future().share()));
        model.set_peers(old);
        old.clear();
        model.set_peers(
            PeerList{peer(QStringLiteral("198.51.100.1:7447"), QStringLiteral("outbound"),
                          QStringLiteral("/Quarnel:1.4.2/"), 1)});
        held = !probe.isDetached(); // waiting behind the gate on the other thread
        open.set_value();
    }
    QVERIFY(held);
    QVERIFY(probe.isDetached());
}

// The node's order until a title is clicked; a click sorts by that column, a second one the
// other way round, and a new list comes sorted the same way.
void TestWidgets::peers_table_sorts_by_a_clicked_title() {
    PeersTable table;
    table.resize(700, 300);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    const PeerList peers = {
        peer(QStringLiteral("203.0.113.9"), QStringLiteral("inbound"), "b", 61),
        peer(QStringLiteral("198.51.100.1"), QStringLiteral("outbound"), "c", 5),
        peer(QStringLiteral("203.0.113.10"), QStringLiteral("inbound"), "a", 600)};
    table.set_peers(peers);
    const auto column = [&table](int c) {
        QStringList texts;
        for (int row = 0; row < table.model()->rowCount(); ++row)
            texts << table.model()->index(row, c).data().toString();
        return texts;
    };
    QCOMPARE(column(1), (QStringList{"203.0.113.9", "198.51.100.1", "203.0.113.10"}));
    QHeaderView* header = table.horizontalHeader();
    const auto click = [header](int section) {
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, Qt::NoModifier,
            QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                   10));
    };
    click(3);
    QCOMPARE(column(3), (QStringList{"5m", "61m", "600m"}));
    click(3);
    QCOMPARE(column(3), (QStringList{"600m", "61m", "5m"}));
    click(2);
    QCOMPARE(column(2), (QStringList{"a", "b", "c"}));
    table.set_peers(peers);
    QCOMPARE(column(2), (QStringList{"a", "b", "c"}));
    // The spoken words follow the rows.
    QCOMPARE(table.model()->index(0, 3).data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("600 minutes"));
}

// Peers that sort equal stay in the node's order either way round, not reversed with the rest,
// and an index held on a peer follows it.
void TestWidgets::peers_sort_keeps_the_nodes_order_among_equals() {
    PeersModel model;
    model.set_peers({peer(QStringLiteral("203.0.113.1"), QStringLiteral("inbound"), "a", 5),
                     peer(QStringLiteral("203.0.113.2"), QStringLiteral("outbound"), "b", 9),
                     peer(QStringLiteral("203.0.113.3"), QStringLiteral("inbound"), "c", 5)});
    const auto versions = [&model] {
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row)
            texts << model.index(row, PeersModel::Version).data().toString();
        return texts;
    };
    // A view's current cell is such a held index: it stays on its peer.
    const QPersistentModelIndex held = model.index(2, PeersModel::Address);
    model.sort(PeersModel::Direction, Qt::DescendingOrder);
    QCOMPARE(versions(), (QStringList{"b", "a", "c"}));
    QCOMPARE(held.row(), 2);
    model.sort(PeersModel::Uptime, Qt::DescendingOrder);
    QCOMPARE(versions(), (QStringList{"b", "a", "c"}));
    model.sort(PeersModel::Direction, Qt::AscendingOrder);
    QCOMPARE(versions(), (QStringList{"a", "c", "b"}));
    QCOMPARE(held.row(), 1);
    QCOMPARE(held.column(), int(PeersModel::Address));
    model.sort(-1, Qt::AscendingOrder); // the node's order again
    QCOMPARE(versions(), (QStringList{"a", "b", "c"}));
    QCOMPARE(held.data().toString(), QStringLiteral("203.0.113.3"));
}

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestWidgets)
#include "test_widgets.moc"
