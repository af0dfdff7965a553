#include "consoletext.h"
#include "ui/consolefindbar.h"
#include "ui/consoleoutput.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopedPointer>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QUrl>

// The console's whole log at hand: its lines copied, saved and the node's own log opened.
class TestConsoleLog : public QObject {
    Q_OBJECT
private slots:
    void save_writes_shown_lines_data();
    void save_writes_shown_lines();
    void failed_save_says_so_data();
    void failed_save_says_so();
    void open_log_file_needs_the_log_data();
    void open_log_file_needs_the_log();
    void open_log_file_opens_it_or_says_so_data();
    void open_log_file_opens_it_or_says_so();
    void find_across_wrapped_lines();
    void find_bar_by_keyboard();
    void find_bar_keys_data();
    void find_bar_keys();
    void find_keeps_lines_and_bound();
};

namespace {
QAction* menu_action(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

QStringList shown_lines(const ConsoleOutput& console) {
    QStringList lines;
    if (console.document()->isEmpty())
        return lines;
    for (QTextBlock b = console.document()->begin(); b.isValid(); b = b.next())
        lines << b.text();
    return lines;
}

// The colour of a line's message, its last fragment.
QColor message_color(const QTextBlock& block) {
    QColor color;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        color = it.fragment().charFormat().foreground().color();
    return color;
}

// The console's whole text as a screen reader reads it: AT-SPI and UI Automation ask Qt's
// text interface, line ends as "\n".
QString read_aloud(ConsoleOutput* console) {
    QAccessibleTextInterface* text =
        QAccessible::queryAccessibleInterface(console)->textInterface();
    return text ? text->text(0, text->characterCount()) : QStringLiteral("<no text interface>");
}

// Qt's clear button fades in and out over 160 ms with an animation that has no parent and
// deletes itself once it stops, on the event loop's next turn: a test that ended during the
// fade would leave it behind. True once the fade is over and the animation gone.
bool clear_button_settled(QLineEdit* field) {
    QToolButton* button = field->findChild<QToolButton*>();
    if (!button || button->metaObject()->indexOfProperty("opacity") < 0)
        return false;
    const bool shown = !field->text().isEmpty();
    const bool settled = QTest::qWaitFor([&] {
        return button->property("opacity").toReal() == (shown ? 1.0 : 0.0) &&
               button->isVisible() == (shown && field->isVisible());
    });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return settled;
}

// The marks are the matches on screen: every match in view is marked, the current one
// brighter, and every mark is a match. Empty when so, otherwise what is wrong.
QString marks_wrong(const ConsoleOutput& console, const ConsoleFindBar* bar) {
    QHash<int, bool> current; // each match's start: whether it is the current one
    const QList<QTextEdit::ExtraSelection> all = bar->matches();
    for (int i = 0; i < all.size(); ++i)
        current.insert(all.at(i).cursor.selectionStart(), i == bar->current());
    QSet<int> marked;
    for (const QTextEdit::ExtraSelection& m : console.extraSelections()) {
        const int start = m.cursor.selectionStart();
        if (!current.contains(start))
            return QStringLiteral("a mark at %1 that is no match").arg(start);
        const QColor want =
            current.value(start) ? Theme::find_current.color() : Theme::find_match.color();
        if (m.format.background().color() != want)
            return QStringLiteral("the mark at %1 in the wrong colour").arg(start);
        marked.insert(start);
    }
    for (const QTextEdit::ExtraSelection& m : all) {
        QTextCursor at = m.cursor;
        at.setPosition(m.cursor.selectionStart());
        if (console.viewport()->rect().intersects(console.cursorRect(at)) &&
            !marked.contains(m.cursor.selectionStart()))
            return QStringLiteral("the match at %1 in view, not marked")
                .arg(m.cursor.selectionStart());
    }
    return QString();
}

// What "Open log file" handed to the system to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

} // namespace

void TestConsoleLog::save_writes_shown_lines_data() {
    QTest::addColumn<int>("appended");
    QTest::addColumn<int>("saved");
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("one line") << 1 << 1;
    QTest::newRow("full, oldest dropped") << 650 << ConsoleOutput::max_lines;
}

// The file holds the lines as shown, stamps included, and never markup: a line that holds a
// tag is saved as its characters. "Copy all" copies the same text.
void TestConsoleLog::save_writes_shown_lines() {
    QFETCH(int, appended);
    QFETCH(int, saved);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("console.txt"));
    ConsoleOutput console;
    QVector<ConsoleLine> lines;
    for (int i = 0; i < appended; ++i) {
        // A no-break space stays one, and a long line is one line however the view wraps it.
        QString text =
            i % 7 ? QStringLiteral("line %1").arg(i)
                  : QStringLiteral("line\u00A0%1 ").arg(i) + QString(300, QLatin1Char('w'));
        if (i == appended - 1)
            text = QStringLiteral("<b>bold</b> &amp; é");
        lines.append({text, QColor(QStringLiteral("#4ADE80"))});
        // In batches, as the reader hands them over.
        if (lines.size() == 64 || i == appended - 1) {
            console.append_messages(lines);
            lines.clear();
        }
    }
    console.set_save_path_picker([&](QWidget*) { return path; });

    QScopedPointer<QMenu> menu(console.build_context_menu());
    QAction* save = menu_action(menu.data(), QStringLiteral("Save as…"));
    QVERIFY(save);
    save->trigger();

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const QStringList shown = shown_lines(console);
    QCOMPARE(shown.size(), saved);
    QCOMPARE(text.count(QLatin1Char('\n')), saved);
    QCOMPARE(text, saved ? shown.join(QLatin1Char('\n')) + QLatin1Char('\n') : QString());
    // Line for line what a screen reader reads from the console.
    QCOMPARE(text, saved ? read_aloud(&console) + QLatin1Char('\n') : QString());
    for (const QString& line : shown)
        QVERIFY2(has_console_stamp(line), qPrintable(line));
    if (saved)
        QCOMPARE(console_message(shown.last()), QStringLiteral("<b>bold</b> &amp; é"));

    if (saved) {
        QAction* copy_all = menu_action(menu.data(), QStringLiteral("Copy all"));
        QVERIFY(copy_all && copy_all->isEnabled());
        copy_all->trigger();
        QCOMPARE(QApplication::clipboard()->text(), text);
    }
}

void TestConsoleLog::failed_save_says_so_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("no such folder") << QStringLiteral("no such folder/console.txt");
    QTest::newRow("a folder") << QStringLiteral("folder");
}

// A save to where nothing can be written leaves the console working and says why in it, in
// one line.
void TestConsoleLog::failed_save_says_so() {
    QFETCH(QString, target);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const QString path = dir.filePath(target);
    ConsoleOutput console;
    console.append_message(QStringLiteral("kept"), QStringLiteral("#A0A0A0"));
    QVERIFY(!console.save_to(path));
    QVERIFY(!QFileInfo(path).isFile());
    const QStringList shown = shown_lines(console);
    QCOMPARE(shown.size(), 2);
    QCOMPARE(console_message(shown.first()), QStringLiteral("kept"));
    const QString said = console_message(shown.last());
    QVERIFY2(said.startsWith(QStringLiteral("❌ Could not save the console to ") +
                             QDir::toNativeSeparators(path) + QStringLiteral(": ")),
             qPrintable(said));
    QCOMPARE(message_color(console.document()->lastBlock()), Theme::level_error.color());
}

void TestConsoleLog::open_log_file_needs_the_log_data() {
    QTest::addColumn<bool>("log");
    QTest::newRow("no debug.log") << false;
    QTest::newRow("debug.log") << true;
}

// The node's log lives in its data directory, the working directory; without one the action
// is there but disabled.
void TestConsoleLog::open_log_file_needs_the_log() {
    QFETCH(bool, log);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (log) {
        QFile file(dir.filePath(QStringLiteral("debug.log")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    ConsoleOutput console;
    QScopedPointer<QMenu> menu(console.build_context_menu());
    QDir::setCurrent(before);
    QAction* open_log = menu_action(menu.data(), QStringLiteral("Open log file"));
    QVERIFY(open_log);
    QCOMPARE(open_log->isEnabled(), log);
    // Enabled or not, it says where the log is looked for.
    const QString shown = QDir::toNativeSeparators(dir.filePath(QStringLiteral("debug.log")));
    QCOMPARE(open_log->toolTip(), log ? shown : QStringLiteral("No log file yet: ") + shown);
    QVERIFY(menu->toolTipsVisible());
}

void TestConsoleLog::open_log_file_opens_it_or_says_so_data() {
    QTest::addColumn<bool>("viewer");
    QTest::addColumn<bool>("gone");
    QTest::addColumn<QString>("said"); // the console's new line, %1 the log's path
    QTest::newRow("opened") << true << false << QString();
    // The test's platform has no viewer: the system cannot open it.
    QTest::newRow("no viewer") << false << false
                               << QStringLiteral("❌ Could not open the log file %1.");
    QTest::newRow("gone since the menu opened")
        << true << true << QStringLiteral("❌ Could not open the log file %1: it is not there.");
}

// The log opens with the system's viewer, reached through Qt's own hook for a scheme's
// handler; a log that cannot be opened is one console line.
void TestConsoleLog::open_log_file_opens_it_or_says_so() {
    QFETCH(bool, viewer);
    QFETCH(bool, gone);
    QFETCH(QString, said);
    if (!viewer && QGuiApplication::platformName() != QLatin1String("offscreen"))
        QSKIP("only the offscreen platform is sure to have no viewer");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("debug.log"));
    QFile file(log);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    UrlRecorder recorder;
    if (viewer)
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    ConsoleOutput console;
    console.append_message(QStringLiteral("kept"), QStringLiteral("#A0A0A0"));
    QScopedPointer<QMenu> menu(console.build_context_menu());
    QDir::setCurrent(before);
    if (gone)
        QVERIFY(QFile::remove(log));
    QAction* open_log = menu_action(menu.data(), QStringLiteral("Open log file"));
    QVERIFY(open_log && open_log->isEnabled());
    open_log->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    const QStringList shown = shown_lines(console);
    if (said.isEmpty()) {
        QCOMPARE(recorder.opened, QList<QUrl>{QUrl::fromLocalFile(log)});
        QCOMPARE(shown.size(), 1);
    } else {
        QVERIFY(recorder.opened.isEmpty());
        QCOMPARE(shown.size(), 2);
        QCOMPARE(console_message(shown.last()), said.arg(QDir::toNativeSeparators(log)));
    }
}

// A long line wraps into many rows; every match in it is found whole, those the view breaks
// over two rows too, and the next match comes into view.
void TestConsoleLog::find_across_wrapped_lines() {
    ConsoleOutput console;
    console.resize(320, 160);
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));
    QString line;
    int needles = 0;
    while (line.size() < 3000) {
        line += QString(7 + needles % 11, QLatin1Char('x')) + QStringLiteral("needle");
        ++needles;
    }
    console.append_message(QStringLiteral("before"), QStringLiteral("#A0A0A0"));
    console.append_message(line, QStringLiteral("#A0A0A0"));
    for (int i = 0; i < 40; ++i)
        console.append_message(QStringLiteral("after %1").arg(i), QStringLiteral("#A0A0A0"));
    QApplication::processEvents(); // the first paint breaks the lines for the view's width
    const QTextBlock long_block = console.document()->findBlockByNumber(1);

    ConsoleFindBar* bar = console.find_bar();
    bar->open();
    bar->field()->setText(QStringLiteral("NEEDLE"));
    const QList<QTextEdit::ExtraSelection> matches = bar->matches();
    QCOMPARE(matches.size(), needles);
    QVERIFY(!console.extraSelections().isEmpty());
    QVERIFY2(marks_wrong(console, bar).isEmpty(), qPrintable(marks_wrong(console, bar)));
    int broken = 0;
    for (const QTextEdit::ExtraSelection& m : matches) {
        QCOMPARE(m.cursor.selectedText(), QStringLiteral("needle"));
        const int start = m.cursor.selectionStart() - long_block.position();
        const int end = m.cursor.selectionEnd() - long_block.position();
        if (long_block.layout()->lineForTextPosition(start).lineNumber() !=
            long_block.layout()->lineForTextPosition(end - 1).lineNumber())
            ++broken;
    }
    QVERIFY(broken > 0);
    for (int i = 0; i < needles; ++i) {
        bar->next();
        QApplication::processEvents();
        QCOMPARE(console.textCursor().position(),
                 matches.at(bar->current()).cursor.selectionStart());
        QVERIFY(console.viewport()->rect().intersects(console.cursorRect()));
        QVERIFY2(marks_wrong(console, bar).isEmpty(), qPrintable(marks_wrong(console, bar)));
    }
    QCOMPARE(console.document()->blockCount(), 42);
    QVERIFY(clear_button_settled(bar->field()));
}

// Ctrl+F from anywhere in the window, a field a screen reader names, Enter and F3 for the next
// match and Esc to close, taking every mark with it.
void TestConsoleLog::find_bar_by_keyboard() {
    QWidget window;
    auto* other = new QLineEdit(&window);
    auto* console = new ConsoleOutput(&window);
    other->setGeometry(0, 0, 200, 30);
    console->setGeometry(0, 40, 400, 300);
    for (int i = 0; i < 20; ++i)
        console->append_message(QStringLiteral("peer %1 <b>").arg(i), QStringLiteral("#A0A0A0"));
    window.resize(400, 340);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    ConsoleFindBar* bar = console->find_bar();
    QVERIFY(!bar->isVisible());

    QTest::keyClick(other, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(bar->field()->hasFocus());
    QCOMPARE(bar->field()->accessibleName(), QStringLiteral("Find in console"));
    // A reader finds the field in the window's tree, focused, under its name.
    QList<QAccessibleInterface*> pending{QAccessible::queryAccessibleInterface(&window)};
    QAccessibleInterface* found = nullptr;
    while (!pending.isEmpty() && !found) {
        QAccessibleInterface* i = pending.takeFirst();
        if (i->object() == bar->field())
            found = i;
        for (int c = 0; c < i->childCount(); ++c)
            pending.append(i->child(c));
    }
    QVERIFY(found);
    QCOMPARE(found->role(), QAccessible::EditableText);
    QCOMPARE(found->text(QAccessible::Name), QStringLiteral("Find in console"));
    QVERIFY(found->state().focused);
    QTest::keyClicks(bar->field(), QStringLiteral("<b>"));
    QCOMPARE(bar->matches().size(), 20);
    QCOMPARE(bar->current(), 0);
    QTest::keyClick(bar->field(), Qt::Key_Return);
    QCOMPARE(bar->current(), 1);
    QTest::keyClick(bar->field(), Qt::Key_F3);
    QCOMPARE(bar->current(), 2);
    QTest::keyClick(bar->field(), Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QVERIFY(console->extraSelections().isEmpty());
    QVERIFY(console->hasFocus());
    QCOMPARE(console->document()->blockCount(), 20);
    QVERIFY(clear_button_settled(bar->field()));
}

using Keys = QVector<QPair<int, Qt::KeyboardModifiers>>;

void TestConsoleLog::find_bar_keys_data() {
    QTest::addColumn<QString>("term");
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("said"); // what the bar shows and a reader reads
    const Keys none;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    QTest::newRow("typed") << "needle" << none << 0 << "1 of 5";
    QTest::newRow("Enter") << "needle" << Keys{{Qt::Key_Return, {}}} << 1 << "2 of 5";
    QTest::newRow("keypad Enter") << "needle" << Keys{{Qt::Key_Enter, Qt::KeypadModifier}} << 1
                                  << "2 of 5";
    QTest::newRow("Shift+Enter, back round the start")
        << "needle" << Keys{{Qt::Key_Return, shift}} << 4 << "5 of 5";
    QTest::newRow("F3") << "needle" << Keys{{Qt::Key_F3, {}}} << 1 << "2 of 5";
    QTest::newRow("Shift+F3") << "needle" << Keys{{Qt::Key_F3, {}}, {Qt::Key_F3, shift}} << 0
                              << "1 of 5";
    QTest::newRow("Enter round the end")
        << "needle" << Keys(5, {Qt::Key_Return, {}}) << 0 << "1 of 5";
    QTest::newRow("no match") << "haystack" << Keys{{Qt::Key_Return, {}}} << -1 << "No matches";
}

// Enter and F3 go on, with Shift back, round either end; the bar says where it is, and a
// reader reads that as the field's description.
void TestConsoleLog::find_bar_keys() {
    QFETCH(QString, term);
    QFETCH(Keys, keys);
    QFETCH(int, current);
    QFETCH(QString, said);
    ConsoleOutput console;
    for (int i = 0; i < 25; ++i)
        console.append_message(QStringLiteral("line %1%2").arg(i).arg(i % 5 ? "" : " needle"),
                               QStringLiteral("#A0A0A0"));
    console.resize(400, 300);
    console.show();
    QVERIFY(QTest::qWaitForWindowActive(&console));
    ConsoleFindBar* bar = console.find_bar();
    QTest::keyClick(&console, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(bar->field()->hasFocus());
    QTest::keyClicks(bar->field(), term);
    for (const auto& key : keys)
        QTest::keyClick(bar->field(), Qt::Key(key.first), key.second);
    QCOMPARE(bar->current(), current);
    if (current >= 0) {
        QCOMPARE(console.textCursor().block().blockNumber(), current * 5);
        QVERIFY(console.viewport()->rect().contains(console.cursorRect()));
    }
    QVERIFY2(marks_wrong(console, bar).isEmpty(), qPrintable(marks_wrong(console, bar)));
    QCOMPARE(bar->count()->text(), said);
    QCOMPARE(QAccessible::queryAccessibleInterface(bar->field())->text(QAccessible::Description),
             said);
    QVERIFY(clear_button_settled(bar->field()));
}

// The marks are no part of the lines: the document and the view's picture are the same after a
// find as before it. With the bar open a console that fills up stays at 500 lines, the dropped
// lines' marks go, new lines are marked, and the view stays on the current match.
void TestConsoleLog::find_keeps_lines_and_bound() {
    ConsoleOutput console;
    console.resize(400, 300);
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));
    // Lines that wrap: the view counts their rows as it paints them, and its range grows then.
    const QString filler = QString(20, QLatin1Char('w')).append(QLatin1Char(' ')).repeated(6);
    const auto line = [&](int i) {
        return QStringLiteral("line %1 %2%3").arg(i).arg(filler).arg(i % 50 ? "" : " needle");
    };
    // Not yet full: the new lines below first make the scroll range grow.
    const int first = ConsoleOutput::max_lines - 100;
    QVector<ConsoleLine> lines;
    for (int i = 0; i < first; ++i)
        lines.append({line(i), QColor(QStringLiteral("#A0A0A0"))});
    console.append_messages(lines);
    QApplication::processEvents();
    const QString html = console.document()->toHtml();
    const QImage before = console.viewport()->grab().toImage();

    ConsoleFindBar* bar = console.find_bar();
    bar->open();
    bar->field()->setText(QStringLiteral("needle"));
    QCOMPARE(bar->matches().size(), first / 50);
    // Over the lines, never on them.
    QVERIFY(!bar->geometry().intersects(console.viewport()->geometry()));
    QCOMPARE(console.document()->toHtml(), html);
    bar->next();
    bar->close_bar();
    QVERIFY(console.extraSelections().isEmpty());
    console.verticalScrollBar()->setValue(console.verticalScrollBar()->maximum());
    QApplication::processEvents();
    QCOMPARE(console.document()->toHtml(), html);
    QCOMPARE(console.viewport()->grab().toImage(), before);

    bar->open();
    for (int i = 0; i < 5; ++i)
        bar->next();
    QCOMPARE(console_message(console.textCursor().block().text()), line(200));
    lines.clear();
    for (int i = first; i < ConsoleOutput::max_lines + 120; ++i)
        lines.append({line(i), QColor(QStringLiteral("#A0A0A0"))});
    for (int i = 0; i < lines.size(); i += 40)
        console.append_messages(lines.mid(i, 40));
    QApplication::processEvents();

    const QStringList shown = shown_lines(console);
    QCOMPARE(shown.size(), ConsoleOutput::max_lines);
    QCOMPARE(console_message(shown.first()), line(120));
    QCOMPARE(bar->matches().size(), shown.filter(QStringLiteral("needle")).size());
    QVERIFY2(marks_wrong(console, bar).isEmpty(), qPrintable(marks_wrong(console, bar)));
    for (const QTextEdit::ExtraSelection& m : bar->matches())
        QCOMPARE(m.cursor.selectedText(), QStringLiteral("needle"));
    QVERIFY(bar->current() >= 0);
    const QTextCursor on = bar->matches().at(bar->current()).cursor;
    QCOMPARE(console_message(on.block().text()), line(200));
    QCOMPARE(console.textCursor().block(), on.block());
    // Nor does a change of the view's height, as when the window changes its layout, take it
    // from there.
    console.resize(console.width(), console.height() - 40);
    QApplication::processEvents();
    QVERIFY(console.viewport()->rect().contains(console.cursorRect()));
    QVERIFY(console.viewport()->rect().contains(console.cursorRect()));
    QVERIFY(clear_button_settled(bar->field()));
}

QTEST_MAIN(TestConsoleLog)
#include "test_consolelog.moc"
