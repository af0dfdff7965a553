// The tray icon and the notifications, on the real window against the development node. The
// offscreen screen has no tray: the tests tell the window's tray control there is one, and read
// the icon's menu and tooltip, and the notifications through the notifier, directly.
#include "caseinchild.h"
#include "consoletext.h"
#include "nodedir.h"
#include "ui/consoleoutput.h"
#include "ui/mainwindow.h"
#include "ui/notifier.h"
#include "ui/settings.h"
#include "ui/settingsdialog.h"
#include "ui/statuscard.h"
#include "ui/theme.h"
#include "ui/traycontrol.h"
#include "ui/trayicon.h"
#include "windowtest.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

Q_DECLARE_METATYPE(Notice)
Q_DECLARE_METATYPE(WindowState)

namespace {

using WindowTest::fast_timing;
using WindowTest::kConf;

// Set in the child that runs one case of its parent in a process of its own.
const char* const kChildMark = "QUARNEL_TRAY_CHILD";

// The three notifications and the setting of each.
struct Switch {
    Notice notice;
    void (Settings::*set)(bool);
};
const Switch kSwitches[] = {
    {Notice::NodeEnded, &Settings::set_notify_node_ended},
    {Notice::SyncFinished, &Settings::set_notify_sync_finished},
    {Notice::StopKilled, &Settings::set_notify_stop_killed},
};

} // namespace

class TestTray : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tool_tip_words_data();
    void tool_tip_words();
    void plain_and_bounded_data();
    void plain_and_bounded();
    void tool_tip_follows_the_node();
    void menu_follows_and_presses_the_buttons();
    void node_ended_by_itself_data();
    void node_ended_by_itself();
    void sync_finished_once_data();
    void sync_finished_once();
    void stop_that_needed_the_kill_data();
    void stop_that_needed_the_kill();
    void close_to_tray_data();
    void close_to_tray();
    void quit_ends_the_program_data();
    void quit_ends_the_program();

private:
    MainWindow* make_window(DaemonWorker::Timing timing = fast_timing());
    TrayControl& tray() const { return *window->findChild<TrayControl*>(); }
    QAction* action(const char* name) const {
        return tray().icon().menu()->findChild<QAction*>(QLatin1String(name));
    }
    // Opens the tray's menu and clicks the entry, as a user does.
    void click_menu(const char* name) const;
    QList<Notification> sent(Notice notice) const;
    QStringList console_messages() const;
    QString block_card() const;
    void start_and_wait_running();
    bool runs_here();

    std::unique_ptr<NodeDir> dir;
    std::unique_ptr<MainWindow> window;
};

void TestTray::initTestCase() {
    WindowTest::set_up_application();
}

void TestTray::init() {
    dir = std::make_unique<NodeDir>(kConf);
    QVERIFY(dir->valid());
}

// Every setting back at its default for the next case.
void TestTray::cleanup() {
    if (QTest::currentTestFailed() && window)
        qWarning().noquote() << "console:\n" + console_messages().join(QLatin1Char('\n'));
    window.reset();
    QTRY_VERIFY(dir->daemon_pids().isEmpty());
    dir.reset();
    Settings settings;
    settings.set_close_to_tray(false);
    for (const Switch& s : kSwitches)
        (settings.*s.set)(true);
}

MainWindow* TestTray::make_window(DaemonWorker::Timing timing) {
    window = std::make_unique<MainWindow>(dir->on_port(timing));
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("window not exposed");
    return window.get();
}

void TestTray::click_menu(const char* name) const {
    QMenu* menu = tray().icon().menu();
    menu->popup(QPoint(40, 40));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QAction* entry = action(name);
    QVERIFY(entry && entry->isEnabled());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    QTRY_VERIFY(!menu->isVisible());
}

QList<Notification> TestTray::sent(Notice notice) const {
    QList<Notification> found;
    for (const Notification& n : tray().notifier().sent())
        if (n.notice == notice)
            found << n;
    return found;
}

QStringList TestTray::console_messages() const {
    QStringList messages;
    const QString text = WindowTest::child<ConsoleOutput>(window.get(), "console")->toPlainText();
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        messages << console_message(line);
    return messages;
}

QString TestTray::block_card() const {
    return WindowTest::child<StatusCard>(window.get(), "block_card")
        ->findChild<QLabel*>(QStringLiteral("value_label"))
        ->text();
}

void TestTray::start_and_wait_running() {
    QTest::mouseClick(WindowTest::child<QPushButton>(window.get(), "connect_btn"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window->state(), WindowState::Running, 20000);
}

// Whether the current case runs in this process. Otherwise it has run in a child of its own,
// whose outcome is the case's: there the program's loop may end, which no later case survives.
bool TestTray::runs_here() {
    if (CaseInChild::is_child(kChildMark))
        return true;
    CaseInChild::run(kChildMark, QProcessEnvironment::systemEnvironment());
    return false;
}

void TestTray::tool_tip_words_data() {
    QTest::addColumn<WindowState>("state");
    QTest::addColumn<bool>("has_status");
    QTest::addColumn<StatusSnapshot>("status");
    QTest::addColumn<QString>("tip");
    const StatusSnapshot none;
    const StatusSnapshot syncing = WindowTest::status(812790, 8, SyncState::Syncing, 0.87449);
    const StatusSnapshot synced = WindowTest::status(812790, 8, SyncState::Synced, 1);
    QTest::newRow("idle") << WindowState::Idle << false << none
                          << QStringLiteral("Quarnel Node — stopped");
    QTest::newRow("starting") << WindowState::Starting << true << syncing
                              << QStringLiteral("Quarnel Node — starting");
    QTest::newRow("running, nothing known yet")
        << WindowState::Running << false << none << QStringLiteral("Quarnel Node — running");
    QTest::newRow("running, syncing")
        << WindowState::Running << true << syncing
        << QStringLiteral("Quarnel Node — running, block 812,790, syncing 87.4 %");
    QTest::newRow("running, synced")
        << WindowState::Running << true << synced
        << QStringLiteral("Quarnel Node — running, block 812,790, synced");
    QTest::newRow("running, syncing without progress")
        << WindowState::Running << true << WindowTest::status(0, 0, SyncState::Syncing)
        << QStringLiteral("Quarnel Node — running, syncing");
    QTest::newRow("stopping") << WindowState::Stopping << true << synced
                              << QStringLiteral("Quarnel Node — stopping");
    QTest::newRow("stopped") << WindowState::Stopped << true << synced
                             << QStringLiteral("Quarnel Node — stopped");
}

// The state's word, and while the node runs the cards' figures as the cards show them.
void TestTray::tool_tip_words() {
    QFETCH(WindowState, state);
    QFETCH(bool, has_status);
    QFETCH(StatusSnapshot, status);
    QFETCH(QString, tip);
    QCOMPARE(TrayIcon::tool_tip_for(state, has_status ? &status : nullptr), tip);
}

void TestTray::plain_and_bounded_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("plain");
    QTest::newRow("short") << QStringLiteral("Error: disk full") << 40
                           << QStringLiteral("Error: disk full");
    QTest::newRow("markup") << QStringLiteral("Error: <b>x</b> & <img src=y>") << 40
                            << QStringLiteral("Error: ‹b›x‹/b› & ‹img src=y›");
    QTest::newRow("cut") << QStringLiteral("abcdefghij") << 6 << QStringLiteral("abcde…");
    // 😀 is two UTF-16 units, é a base and its mark: neither is split.
    QTest::newRow("cut before a pair")
        << QStringLiteral("abcd😀efgh") << 6 << QStringLiteral("abcd…");
    QTest::newRow("cut before a mark")
        << QStringLiteral("abcde\u0301fgh") << 6 << QStringLiteral("abcd…");
    QTest::newRow("exactly the bound") << QStringLiteral("abcdef") << 6 << QStringLiteral("abcdef");
}

// Outside text in a notification never reads as markup and never runs long.
void TestTray::plain_and_bounded() {
    QFETCH(QString, text);
    QFETCH(int, max);
    QFETCH(QString, plain);
    const QString made = Notifier::plain(text, max);
    QCOMPARE(made, plain);
    QVERIFY(made.size() <= max);
}

// The tooltip and the icon's dot follow the window through a run: its block is the card's.
void TestTray::tool_tip_follows_the_node() {
    make_window();
    const TrayIcon& icon = tray().icon();
    QCOMPARE(icon.tool_tip(), QStringLiteral("Quarnel Node — stopped"));
    QCOMPARE(icon.dot_name(), Theme::dot_idle.name());
    QVERIFY(!icon.icon().isNull());
    start_and_wait_running();
    QTRY_VERIFY_WITH_TIMEOUT(icon.tool_tip().contains(QStringLiteral(", synced")), 20000);
    QCOMPARE(icon.tool_tip(),
             QStringLiteral("Quarnel Node — running, block %1, synced").arg(block_card()));
    QCOMPARE(icon.dot_name(), Theme::dot_synced.name());

    QTest::mouseClick(WindowTest::child<QPushButton>(window.get(), "disconnect_btn"),
                      Qt::LeftButton);
    QCOMPARE(icon.tool_tip(), QStringLiteral("Quarnel Node — stopping"));
    QCOMPARE(icon.dot_name(), Theme::dot_busy.name());
    QTRY_COMPARE_WITH_TIMEOUT(window->state(), WindowState::Stopped, 20000);
    QCOMPARE(icon.tool_tip(), QStringLiteral("Quarnel Node — stopped"));
    QCOMPARE(icon.dot_name(), Theme::dot_idle.name());
}

// Start Node and Stop Node are enabled as the buttons are and do what they do; a stop asked
// for tells nothing.
void TestTray::menu_follows_and_presses_the_buttons() {
    make_window();
    auto* start = WindowTest::child<QPushButton>(window.get(), "connect_btn");
    auto* stop = WindowTest::child<QPushButton>(window.get(), "disconnect_btn");
    const auto follows = [&] {
        return action("tray_start")->isEnabled() == start->isEnabled() &&
               action("tray_stop")->isEnabled() == stop->isEnabled();
    };
    QVERIFY(follows());
    QVERIFY(action("tray_start")->isEnabled());
    for (const char* always : {"tray_show", "tray_settings", "tray_quit"})
        QVERIFY(action(always)->isEnabled());

    click_menu("tray_start");
    QCOMPARE(window->state(), WindowState::Starting);
    QVERIFY(follows());
    QTRY_COMPARE_WITH_TIMEOUT(window->state(), WindowState::Running, 20000);
    QVERIFY(follows());
    QVERIFY(!action("tray_start")->isEnabled());

    click_menu("tray_stop");
    QCOMPARE(window->state(), WindowState::Stopping);
    QVERIFY(follows());
    QTRY_COMPARE_WITH_TIMEOUT(console_messages().last(), QStringLiteral("Daemon stopped cleanly."),
                              20000);
    QTRY_VERIFY(follows());
    QCOMPARE(dir->daemons(), 0);
    QVERIFY(sent(Notice::NodeEnded).isEmpty());
    QVERIFY(sent(Notice::StopKilled).isEmpty());

    // Settings… opens the window's dialog over the window, never over a window in the tray.
    window->hide();
    click_menu("tray_settings");
    QVERIFY(window->isVisible());
    auto* dialog = window->findChild<SettingsDialog*>();
    QVERIFY(dialog && dialog->isVisible());
}

void TestTray::node_ended_by_itself_data() {
    QTest::addColumn<bool>("on");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

// A node that exits by itself with code 3 is told of once, with the code and its last error
// line, plain; each end is its own event. Switched off, nothing is told.
void TestTray::node_ended_by_itself() {
    QFETCH(bool, on);
    QVERIFY(dir->write("script.txt", "Error: <b>Disk</b> space is too low!\nnothing more\n"));
    QVERIFY(dir->write_conf(kConf + "exit_after=0\nexit_code=3\nscript_file=script.txt\n"));
    Settings().set_notify_node_ended(on);
    make_window();
    for (int run = 1; run <= 2; ++run) {
        QTest::mouseClick(WindowTest::child<QPushButton>(window.get(), "connect_btn"),
                          Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(window->state(), WindowState::Stopped, 20000);
        QTRY_VERIFY(console_messages().contains(QStringLiteral("Daemon exited with code 3")));
        QCoreApplication::processEvents();
        const QList<Notification> ended = sent(Notice::NodeEnded);
        QCOMPARE(ended.size(), on ? run : 0);
        if (on) {
            QCOMPARE(ended.last().title, QStringLiteral("The node has ended"));
            QCOMPARE(ended.last().text, QStringLiteral("It exited by itself with code 3.\n"
                                                       "Error: ‹b›Disk‹/b› space is too low!"));
        }
        QVERIFY(sent(Notice::StopKilled).isEmpty());
        QTRY_COMPARE(dir->daemons(), 0);
    }
}

void TestTray::sync_finished_once_data() {
    node_ended_by_itself_data();
}

// Caught up with the chain: told once, and not again for the blocks that follow.
void TestTray::sync_finished_once() {
    QFETCH(bool, on);
    Settings().set_notify_sync_finished(on);
    make_window();
    start_and_wait_running();
    QTRY_VERIFY_WITH_TIMEOUT(tray().icon().tool_tip().contains(QStringLiteral(", synced")), 20000);
    const int synced_at = QString(block_card()).remove(QLatin1Char(',')).toInt();
    QCOMPARE(sent(Notice::SyncFinished).size(), on ? 1 : 0);
    if (on)
        QCOMPARE(sent(Notice::SyncFinished).first().title, QStringLiteral("The node is in sync"));
    QTRY_VERIFY_WITH_TIMEOUT(
        QString(block_card()).remove(QLatin1Char(',')).toInt() >= synced_at + 3, 20000);
    QCOMPARE(sent(Notice::SyncFinished).size(), on ? 1 : 0);
}

void TestTray::stop_that_needed_the_kill_data() {
    node_ended_by_itself_data();
}

// A node that ignores the stop is killed at the limit: told once, and as no end of its own.
void TestTray::stop_that_needed_the_kill() {
    QFETCH(bool, on);
    QVERIFY(dir->write_conf(kConf + "ignore_term=1\nignore_stop=1\n"));
    Settings().set_notify_stop_killed(on);
    DaemonWorker::Timing timing = fast_timing();
    timing.shutdown_limit_ms = 1500;
    make_window(timing);
    start_and_wait_running();
    QTest::mouseClick(WindowTest::child<QPushButton>(window.get(), "disconnect_btn"),
                      Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window->state(), WindowState::Stopped, 10000);
    QCoreApplication::processEvents();
    QCOMPARE(sent(Notice::StopKilled).size(), on ? 1 : 0);
    if (on)
        QVERIFY(sent(Notice::StopKilled).first().text.contains(QStringLiteral("recover")));
    QVERIFY(sent(Notice::NodeEnded).isEmpty());
}

void TestTray::close_to_tray_data() {
    QTest::addColumn<bool>("tray_present");
    QTest::newRow("a tray") << true;
    QTest::newRow("no tray") << false;
}

// With a tray, closing hides the window and the node runs on; the first close says so, once;
// Show brings the window back, Quit stops the node as closing the window does. With none,
// a close closes as it always did.
void TestTray::close_to_tray() {
    QFETCH(bool, tray_present);
    Settings().set_close_to_tray(true);
    make_window();
    tray().assume_tray(tray_present);
    start_and_wait_running();
    if (!tray_present) {
        QVERIFY(!window->close());
        QCOMPARE(console_messages().last(), QStringLiteral("Stopping node..."));
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 20000);
        QCOMPARE(console_messages().last(), QStringLiteral("Daemon stopped cleanly."));
        QVERIFY(sent(Notice::ClosedToTray).isEmpty());
        return;
    }
    for (int close = 1; close <= 2; ++close) {
        QVERIFY(!window->close());
        QVERIFY(!window->isVisible());
        QCOMPARE(window->state(), WindowState::Running);
        QVERIFY(!console_messages().contains(QStringLiteral("Stopping node...")));
        QCOMPARE(dir->daemons(), 1);
        QVERIFY(tray().icon().tool_tip().startsWith(QStringLiteral("Quarnel Node — running")));
        QCOMPARE(sent(Notice::ClosedToTray).size(), 1);
        click_menu("tray_show");
        QVERIFY(window->isVisible());
    }
    QVERIFY(!window->close());
    click_menu("tray_quit");
    QVERIFY(window->isVisible()); // showing the stop
    QCOMPARE(window->state(), WindowState::Stopping);
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 20000);
    QCOMPARE(console_messages().last(), QStringLiteral("Daemon stopped cleanly."));
    QCOMPARE(dir->daemons(), 0);
}

void TestTray::quit_ends_the_program_data() {
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("dialog");
    QTest::newRow("node running, window in the tray") << true << false;
    // A dialog of the hidden window's, closed, would otherwise end the program, node and all.
    QTest::newRow("node running, a dialog closed meanwhile") << true << true;
    QTest::newRow("no node") << false << false;
}

// As the program runs: its loop ends with 0 once Quit has stopped the node cleanly.
void TestTray::quit_ends_the_program() {
    if (!runs_here())
        return;
    QFETCH(bool, running);
    QFETCH(bool, dialog);
    QApplication::setQuitOnLastWindowClosed(true); // as in the program
    Settings().set_close_to_tray(true);
    make_window();
    tray().assume_tray(true);
    SettingsDialog* box = nullptr;
    if (dialog) {
        window->open_settings();
        box = window->findChild<SettingsDialog*>();
        QVERIFY(box && box->isVisible());
    }
    if (running) {
        start_and_wait_running();
        QVERIFY(!window->close());
        QVERIFY(!window->isVisible());
        QTRY_VERIFY(tray().icon().tool_tip().startsWith(QStringLiteral("Quarnel Node — running")));
    }
    // From inside the program's loop, which a close ends only while it runs.
    // The menu opens once what the dialog's close set off has been handled.
    QTimer::singleShot(0, this, [this, box] {
        if (box)
            box->close();
        QTimer::singleShot(0, this, [this] { click_menu("tray_quit"); });
    });
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    limit.start(30000);
    QCOMPARE(QApplication::exec(), 0);
    limit.stop();
    QVERIFY(!window->isVisible());
    if (running)
        QCOMPARE(console_messages().last(), QStringLiteral("Daemon stopped cleanly."));
    QCOMPARE(dir->daemons(), 0);
}

QTEST_MAIN(TestTray)
#include "test_tray.moc"
