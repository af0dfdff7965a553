#include "consoletext.h"
#include "ui/consoleoutput.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

// The console's whole log at hand: its lines copied, saved and the node's own log opened.
class TestConsoleLog : public QObject {
    Q_OBJECT
private slots:
    void save_writes_shown_lines_data();
    void save_writes_shown_lines();
    void failed_save_says_so();
    void open_log_file_needs_the_log_data();
    void open_log_file_needs_the_log();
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

QTEST_MAIN(TestConsoleLog)
#include "test_consolelog.moc"
