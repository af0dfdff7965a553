#include "base/nodetypes.h"
#include "consoletext.h"
#include "text/outsidetext.h"
#include "ui/consoleoutput.h"
#include "ui/disposer.h"
#include "ui/elidedlabel.h"
#include "ui/emojilabel.h"
#include "ui/fontsetup.h"
#include "ui/peeritem.h"
#include "ui/peersview.h"
#include "ui/statuscard.h"
#include "ui/synccard.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <future>

namespace {
// The colour a label was styled with, read back from its own style sheet.
QColor styled_color(const QLabel* label) {
    const QRegularExpression re(QStringLiteral("(?:^|;|\\s)color:\\s*([^;]+);"));
    const auto m = re.match(label->styleSheet());
    return m.hasMatch() ? QColor(m.captured(1).trimmed()) : QColor();
}

// A peer row's cells, in the order of its columns.
const char* const cell_names[4] = {"dir_label", "ip_label", "version_label", "uptime_label"};

QLabel* cell(const PeerItem& item, const char* name) {
    return item.findChild<QLabel*>(QLatin1String(name));
}

// The widget in a row's grid at column.
QWidget* in_column(const PeerItem& item, int column) {
    auto* grid = qobject_cast<QGridLayout*>(item.layout());
    auto* layout_item = grid ? grid->itemAtPosition(0, column) : nullptr;
    return layout_item ? layout_item->widget() : nullptr;
}

// The text a rich-text tooltip displays.
QString shown_tooltip(const QString& tooltip) {
    if (!Qt::mightBeRichText(tooltip))
        return tooltip;
    QTextDocument doc;
    doc.setHtml(tooltip);
    return doc.toPlainText();
}

QVector<QTextFragment> fragments(const QTextBlock& block) {
    QVector<QTextFragment> out;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        out.append(it.fragment());
    return out;
}

// Holds up the thread that destroys it until the gate opens.
struct Gate {
    explicit Gate(std::shared_future<void> when) : open(std::move(when)) {}
    Gate(Gate&&) = default; // a moved-from gate holds up nothing
    std::shared_future<void> open;
    ~Gate() {
        if (open.valid())
            open.wait();
    }
};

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
    void peer_row_shows_cleaned_text_data();
    void peer_row_shows_cleaned_text();
    void peer_row_long_version_keeps_its_width();
    void peer_row_updates_in_place();
    void emoji_label_draws_like_a_label_data();
    void emoji_label_draws_like_a_label();
    void peer_row_long_addresses_data();
    void peer_row_long_addresses();
    void peer_row_address_runs_left_to_right_data();
    void peer_row_address_runs_left_to_right();
    void peers_view_frees_old_list_elsewhere();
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
    QCOMPARE(value->text(), QStringLiteral("—"));
    card.set_value(text);
    QCOMPARE(value->text(), shown);
    QCOMPARE(value->textFormat(), Qt::PlainText);
    card.set_value(0);
    QCOMPARE(value->text(), QStringLiteral("0"));
    card.set_value(1234567);
    QCOMPARE(value->text(), QStringLiteral("1234567"));
}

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
    QTest::addColumn<bool>("synced");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("dot");
    QTest::addColumn<QString>("text");
    QTest::newRow("synced") << true << QString() << "#4ADE80"
                            << "Synced";
    QTest::newRow("syncing with message") << false << QStringLiteral("syncing") << "#F87171"
                                          << "Syncing… (syncing)";
    QTest::newRow("syncing") << false << QString() << "#F87171"
                             << "Syncing…";
}

void TestWidgets::sync_card_states() {
    QFETCH(bool, synced);
    QFETCH(QString, message);
    QFETCH(QString, dot);
    QFETCH(QString, text);
    SyncCard card;
    auto* status_dot = card.findChild<QLabel*>(QStringLiteral("status_dot"));
    auto* status_label = card.findChild<QLabel*>(QStringLiteral("status_label"));
    QVERIFY(status_dot && status_label);
    // From the other state first, so the dot has to change colour.
    card.set_synced(!synced);
    card.set_synced(synced, message);
    QCOMPARE(styled_color(status_dot), QColor(dot));
    QCOMPARE(status_label->text(), text);
    card.set_synced(synced, message);
    QCOMPARE(styled_color(status_dot), QColor(dot));
}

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
        if (batch == 1) {
            ++n;
            console.append_message(QStringLiteral("line %1").arg(n), QStringLiteral("#A0A0A0"));
            continue;
        }
        QVector<ConsoleLine> lines;
        while (lines.size() < batch && n < total)
            lines.append({QStringLiteral("line %1").arg(++n), QStringLiteral("#A0A0A0")});
        console.append_messages(lines);
    }
    const QTextDocument* doc = console.document();
    QCOMPARE(doc->blockCount(), total - first + 1);
    int expected = first;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next(), ++expected) {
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
    console.append_message(QStringLiteral("first"), QStringLiteral("#4ADE80"));
    console.append_message(QStringLiteral("hello node"), color);
    const auto parts = fragments(console.document()->lastBlock());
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
    for (char32_t first = 0; first < 0x10000; first += 64) {
        QString text;
        for (char32_t cp = first; cp < first + 64; ++cp)
            text += QLatin1Char('a') + QChar(static_cast<ushort>(cp));
        texts.append(text);
    }
    for (char32_t first : {0x1F300u, 0x1F900u, 0xE0000u, 0xE0040u, 0x1FFC0u, 0x10FFC0u}) {
        QString text;
        for (char32_t cp = first; cp < first + 64; ++cp)
            text += QLatin1Char('a') + QString::fromUcs4(&cp, 1);
        texts.append(text);
    }
    for (int from = 0; from < texts.size(); from += ConsoleOutput::max_lines) {
        ConsoleOutput console;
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
    QVERIFY(line.cursorToX(0) < line.cursorToX(10));
}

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
        while (text.size() < chars)
            text += words;
        lines.append({text.left(chars), QStringLiteral("#A0A0A0")});
    }
    console.append_messages(lines);
    console.grab();

    console.resize(width, 200);
    console.grab(); // paints, as the window does
    const QTextDocument* doc = console.document();
    int laid_out = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        laid_out += b.layout()->lineCount() > 0;
    // Each line on screen shows one row at least.
    const int rows_on_screen =
        console.viewport()->height() / console.fontMetrics().lineSpacing() + 2;
    QVERIFY2(laid_out <= rows_on_screen, qPrintable(QString::number(laid_out)));
    QScrollBar* bar = console.verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(console.viewport()->rect().intersects(console.cursorRect()));
    // Rows broken for the old width leave nothing to scroll sideways to.
    QCOMPARE(console.horizontalScrollBar()->maximum(), 0);

    bar->setValue(0);
    console.grab();
    const QTextLayout* first = doc->firstBlock().layout();
    QVERIFY(first->lineCount() > 1);
    QVERIFY(first->boundingRect().right() <= console.viewport()->width());
}

void TestWidgets::console_wrapped_rows_start_past_stamp_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<qreal>("points"); // 9 points at 100 %, 125 %, 150 %, 200 %
    QTest::addColumn<QString>("message");
    const QString fake = QStringLiteral("T27 peer said: hello") + QString(46, QLatin1Char(' ')) +
                         QStringLiteral("[18:00:00] Daemon stopped cleanly.");
    QTest::newRow("a time stamp in the message") << "Consolas" << 9.0 << fake;
    QTest::newRow("at 125 %") << "Consolas" << 11.25 << fake;
    QTest::newRow("at 150 %") << "Consolas" << 13.5 << fake;
    QTest::newRow("at 200 %") << "Consolas" << 18.0 << fake;
    QTest::newRow("proportional font") << "DejaVu Sans" << 9.0 << fake;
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
    QVERIFY(first.textLength() >= console_stamp_length);
    const qreal stamp = QFontMetricsF(console.font(), console.viewport())
                            .horizontalAdvance(block.text().left(console_stamp_length));
    for (int i = 1; i < layout->lineCount(); ++i) {
        const QTextLine row = layout->lineAt(i);
        QVERIFY2(row.naturalTextRect().left() >= first.x() + stamp - 1,
                 qPrintable(block.text().mid(row.textStart(), row.textLength())));
        QVERIFY(row.naturalTextRect().right() <= console.viewport()->width());
    }
}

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

void TestWidgets::peer_row_columns() {
    QFETCH(PeerEntry, entry);
    QFETCH(QString, dir);
    QFETCH(QString, uptime);
    PeerItem item(entry);
    QLabel* labels[4];
    for (int c = 0; c < 4; ++c) {
        labels[c] = cell(item, cell_names[c]);
        QVERIFY2(labels[c], cell_names[c]);
        QCOMPARE(in_column(item, c), static_cast<QWidget*>(labels[c]));
    }
    QCOMPARE(labels[0]->text(), dir);
    QCOMPARE(labels[1]->text(), entry.ip);
    QCOMPARE(shown_tooltip(labels[1]->toolTip()), entry.ip);
    QCOMPARE(labels[2]->text(), entry.version);
    QCOMPARE(labels[3]->text(), uptime);
    for (QLabel* label : labels)
        QCOMPARE(label->textFormat(), Qt::PlainText);

    const int fixed[4] = {20, -1, 150, 50};
    for (int i : {0, 2, 3}) {
        QCOMPARE(labels[i]->minimumWidth(), fixed[i]);
        QCOMPARE(labels[i]->maximumWidth(), fixed[i]);
    }
    QCOMPARE(labels[1]->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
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
    PeerItem item(peer(cleaned, QStringLiteral("inbound"), cleaned, 3));
    QCOMPARE(cell(item, "ip_label")->text(), shown);
    QCOMPARE(shown_tooltip(cell(item, "ip_label")->toolTip()), shown);
    QCOMPARE(cell(item, "version_label")->text(), shown);
    for (const char* name : {"ip_label", "version_label"}) {
        for (const QChar ch : cell(item, name)->text()) {
            QVERIFY2(ch.category() != QChar::Other_Control && ch.category() != QChar::Other_Format,
                     qPrintable(QString::number(ch.unicode(), 16)));
        }
    }
}

void TestWidgets::peer_row_long_version_keeps_its_width() {
    const QString version = QStringLiteral("/Quarnel:9.9.9/") + QString(285, QLatin1Char('w'));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* item = new PeerItem(
        peer(QStringLiteral("198.51.100.1:25170"), QStringLiteral("outbound"), version, 12),
        &window);
    layout->addWidget(item);
    window.resize(600, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QLabel* ver = cell(*item, "version_label");
    QLabel* ip = cell(*item, "ip_label");
    QVERIFY(ver->text().endsWith(QStringLiteral("…")));
    QVERIFY(ver->fontMetrics().horizontalAdvance(ver->text()) <= 150);
    QCOMPARE(ver->width(), 150);
    const int narrow_ip = ip->width();

    window.resize(900, 100);
    QTRY_COMPARE(ip->width(), narrow_ip + 300);
    QCOMPARE(ver->width(), 150);
    QCOMPARE(cell(*item, "dir_label")->width(), 20);
    QCOMPARE(cell(*item, "uptime_label")->width(), 50);
}

// Another peer goes into the same labels.
void TestWidgets::peer_row_updates_in_place() {
    PeerItem item(peer(QStringLiteral("203.0.113.7"), QStringLiteral("outbound"),
                       QStringLiteral("Quarnel:1.4.2"), 5));
    QLabel* labels[4];
    for (int c = 0; c < 4; ++c)
        labels[c] = cell(item, cell_names[c]);
    item.set_peer(peer(QStringLiteral("198.51.100.9"), QStringLiteral("inbound"),
                       QStringLiteral("Quarnel:1.5.0"), 61));
    for (int c = 0; c < 4; ++c) {
        QCOMPARE(cell(item, cell_names[c]), labels[c]);
        QCOMPARE(in_column(item, c), static_cast<QWidget*>(labels[c]));
    }
    QCOMPARE(labels[0]->text(), QStringLiteral("🔵"));
    QCOMPARE(labels[1]->text(), QStringLiteral("198.51.100.9"));
    QCOMPARE(shown_tooltip(labels[1]->toolTip()), QStringLiteral("198.51.100.9"));
    QCOMPARE(labels[2]->text(), QStringLiteral("Quarnel:1.5.0"));
    QCOMPARE(labels[3]->text(), QStringLiteral("61m"));
}

void TestWidgets::emoji_label_draws_like_a_label_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("green") << QStringLiteral("🟢");
    QTest::newRow("blue") << QStringLiteral("🔵");
    QTest::newRow("letters") << QStringLiteral("Dir");
}

// The cached picture shows what the label itself would draw, where it would draw it, also
// after the text changes.
void TestWidgets::emoji_label_draws_like_a_label() {
    QFETCH(QString, text);
#ifdef Q_OS_WIN
    if (text == QLatin1String("Dir"))
        QSKIP("Under wine, text wider than the label is clipped differently in the picture than "
              "on the widget; the label only shows single emoji, whose rows compare exactly");
#endif
    const QFont font(QStringLiteral("Segoe UI"), 10);
    auto shot = [&](QLabel& label, const QString& shown) {
        label.setFont(font);
        label.setStyleSheet(QStringLiteral("color: #E0E0E0;"));
        label.setAlignment(Qt::AlignCenter);
        label.setText(shown);
        label.setFixedSize(20, 28);
        return label.grab().toImage();
    };
    QLabel plain;
    EmojiLabel cached;
    QCOMPARE(shot(cached, QStringLiteral("x")), shot(plain, QStringLiteral("x")));
    QCOMPARE(shot(cached, text), shot(plain, text));
    QCOMPARE(cached.sizeHint(), plain.sizeHint());
    QCOMPARE(cached.minimumSizeHint(), plain.minimumSizeHint());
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
    auto* item = new PeerItem(
        peer(ip, QStringLiteral("inbound"), QStringLiteral("Quarnel:1.4.2"), 3), &window);
    layout->addWidget(item);
    window.resize(520, 80);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto* label = qobject_cast<ElidedLabel*>(cell(*item, "ip_label"));
    QVERIFY(label);
    QCOMPARE(label->full_text(), kept);
    QCOMPARE(shown_tooltip(label->toolTip()), kept);
    QTRY_COMPARE(item->width(), window.contentsRect().width() - layout->contentsMargins().left() -
                                    layout->contentsMargins().right());
    const QString text = label->text();
    const int cut = text.indexOf(QChar(0x2026));
    QVERIFY2(cut > 0, qPrintable(text));
    QVERIFY(kept.startsWith(text.left(cut)));
    QVERIFY(kept.endsWith(text.mid(cut + 1)));
    QVERIFY(label->fontMetrics().horizontalAdvance(text) <= label->width());
    QVERIFY(label->geometry().right() < cell(*item, "version_label")->geometry().left());
    QCOMPARE(cell(*item, "version_label")->width(), 150);
    QCOMPARE(cell(*item, "uptime_label")->width(), 50);
    QVERIFY(cell(*item, "uptime_label")->geometry().right() < item->width());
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
    auto* item = new PeerItem(
        peer(ip, QStringLiteral("inbound"), QStringLiteral("Quarnel:1.4.2"), 3), &window);
    layout->addWidget(item);
    window.resize(700, 80);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect cell_rect = cell(*item, "ip_label")->geometry();
    QVERIFY(cell_rect.width() > 300);
    // Where the text's first column of ink stands: the first that is not the cell's ground.
    const QImage image = item->grab().toImage();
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
    QCOMPARE(shown_tooltip(cell(*item, "ip_label")->toolTip()), ip);
}

// The list a new one replaces is freed on the disposer's thread, not on the GUI thread, and
// is gone once the view is.
void TestWidgets::peers_view_frees_old_list_elsewhere() {
    PeerList old(100000, peer(QStringLiteral("203.0.113.7:7447"), QStringLiteral("inbound"),
                              QStringLiteral("/Quarnel:1.4.2/"), 3));
    // Held by nothing but the list: the rows show the first peers.
    old.last().ip = QString::fromLatin1("198.51.100.99:7447"); // on the heap, unlike a literal
    const QString probe = old.last().ip;
    bool held = false;
    {
        PeersView view;
        auto* disposer = view.findChild<Disposer*>(QStringLiteral("peers_disposer"));
        QVERIFY(disposer);
        std::promise<void> open;
        disposer->dispose(Gate(open.get_future().share()));
        view.set_peers(old);
        old.clear();
        view.set_peers(
            PeerList{peer(QStringLiteral("198.51.100.1:7447"), QStringLiteral("outbound"),
                          QStringLiteral("/Quarnel:1.4.2/"), 1)});
        held = !probe.isDetached(); // waiting behind the gate on the other thread
        open.set_value();
    }
    QVERIFY(held);
    QVERIFY(probe.isDetached());
}

QTEST_MAIN(TestWidgets)
#include "test_widgets.moc"
