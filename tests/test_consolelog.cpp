#include "consoletext.h"
#include "ui/consolefindbar.h"
#include "ui/consoleoutput.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

// The console's whole log at hand: its lines copied, saved and the node's own log opened.
class TestConsoleLog : public QObject {
    Q_OBJECT
private slots:
    void save_writes_shown_lines_data();
    void save_writes_shown_lines();
    void failed_save_says_so();
    void open_log_file_needs_the_log_data();
    void open_log_file_needs_the_log();
    void find_across_wrapped_lines();
    void find_bar_by_keyboard();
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
        const QString text = i == appended - 1 ? QStringLiteral("<b>bold</b> &amp; é")
                                               : QStringLiteral("line %1").arg(i);
        lines.append({text, QColor(QStringLiteral("#4ADE80"))});
    }
    console.append_messages(lines);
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
    QCOMPARE(text, saved ? shown.join(QLatin1Char('\n')) + QLatin1Char('\n') : QString());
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

// A save to where nothing can be written leaves the console working and says why in it.
void TestConsoleLog::failed_save_says_so() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("no such folder/console.txt"));
    ConsoleOutput console;
    console.append_message(QStringLiteral("kept"), QStringLiteral("#A0A0A0"));
    QVERIFY(!console.save_to(path));
    QVERIFY(!QFile::exists(path));
    const QStringList shown = shown_lines(console);
    QCOMPARE(shown.size(), 2);
    QVERIFY2(console_message(shown.last()).startsWith(QStringLiteral("Could not save the console")),
             qPrintable(shown.last()));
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
    QCOMPARE(console.extraSelections().size(), needles);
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
    }
    QCOMPARE(console.document()->blockCount(), 42);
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
}

QTEST_MAIN(TestConsoleLog)
#include "test_consolelog.moc"
