// The dashboard's settings: each kept between runs, a store that fails handled, and the one
// that starts the node with the window.
#include "nodedir.h"
#include "ui/autostart.h"
#include "ui/mainwindow.h"
#include "ui/settings.h"
#include "ui/settingsdialog.h"
#include "windowtest.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

struct Choice {
    const char* name;
    const char* box; // its check box in the dialog
    bool (Settings::*get)() const;
    void (Settings::*set)(bool);
    bool fallback;
};

const Choice choices[] = {
    {"start node on open", "start_node_on_open", &Settings::start_node_on_open,
     &Settings::set_start_node_on_open, false},
    {"close to tray", "close_to_tray", &Settings::close_to_tray, &Settings::set_close_to_tray,
     false},
    {"notify node ended", "notify_node_ended", &Settings::notify_node_ended,
     &Settings::set_notify_node_ended, true},
    {"notify sync finished", "notify_sync_finished", &Settings::notify_sync_finished,
     &Settings::set_notify_sync_finished, true},
    {"notify stop killed", "notify_stop_killed", &Settings::notify_stop_killed,
     &Settings::set_notify_stop_killed, true},
    {"start at login", "start_at_login", &Settings::start_at_login, &Settings::set_start_at_login,
     false},
};

// A click in the middle of a box's square, as a user makes it.
void click_box(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// The window's dialog, opened with a real click on the header's button.
SettingsDialog* open_by_click(MainWindow& window) {
    QTest::mouseClick(WindowTest::child<QPushButton>(&window, "settings_btn"), Qt::LeftButton);
    return window.findChild<SettingsDialog*>();
}

QString console_text(const MainWindow& window) {
    return WindowTest::child<QWidget>(&window, "console")->property("plainText").toString();
}

// A store that may be read but not written: its folder and its file read-only. Root passes
// over file modes, so for the scope this thread gives up the capabilities that let it; Qt
// writes the store on the thread that saves.
class ReadOnlyStore {
public:
    ReadOnlyStore(const QString& folder, const QString& file) : folder_(folder), file_(file) {
        QFile::setPermissions(file_, QFileDevice::ReadOwner | QFileDevice::ReadUser);
        QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                           QFileDevice::ReadUser | QFileDevice::ExeUser);
#ifdef Q_OS_LINUX
        if (::geteuid() == 0) {
            header_.version = _LINUX_CAPABILITY_VERSION_3;
            header_.pid = 0;
            ::syscall(SYS_capget, &header_, saved_);
            __user_cap_data_struct fewer[2] = {saved_[0], saved_[1]};
            fewer[0].effective &=
                ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
            dropped_ = ::syscall(SYS_capset, &header_, fewer) == 0;
        }
#endif
    }
    ~ReadOnlyStore() {
#ifdef Q_OS_LINUX
        if (dropped_)
            ::syscall(SYS_capset, &header_, saved_);
#endif
        // Writable again, so that the temporary folder can go.
        QFile::setPermissions(folder_, QFile::permissions(folder_) | QFileDevice::WriteOwner);
        QFile::setPermissions(file_, QFile::permissions(file_) | QFileDevice::WriteOwner);
    }
    ReadOnlyStore(const ReadOnlyStore&) = delete;
    ReadOnlyStore& operator=(const ReadOnlyStore&) = delete;

private:
    QString folder_;
    QString file_;
#ifdef Q_OS_LINUX
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
#endif
};

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void each_round_trips_data();
    void each_round_trips();
    void failing_store_keeps_defaults_data();
    void failing_store_keeps_defaults();
    void platform_store_is_the_seam();
    void dialog_shows_and_saves_each_data();
    void dialog_shows_and_saves_each();
    void exec_argument_quotes_the_path_data();
    void exec_argument_quotes_the_path();
    void autostart_entry_appears_and_goes();
    void window_starts_the_node_when_set();
    void window_tells_a_broken_store();
    void header_button_opens_one_dialog();
    void login_entry_from_the_header_data();
    void login_entry_from_the_header();
    void unsavable_choice_told_once_data();
    void unsavable_choice_told_once();
};

void TestSettings::initTestCase() {
    WindowTest::set_up_application();
    // The dialog's login box writes a real entry: into the test's own config folder.
    static QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
}

void TestSettings::each_round_trips_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(sizeof choices / sizeof choices[0]); ++i)
        QTest::newRow(choices[i].name) << i;
}

// Each choice starts at its default, and both of its values survive a new store on the file,
// without touching any other choice.
void TestSettings::each_round_trips() {
    QFETCH(int, index);
    const Choice& c = choices[index];
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    QCOMPARE((Settings(file).*c.get)(), c.fallback);
    for (bool value : {!c.fallback, c.fallback, !c.fallback}) {
        {
            Settings s(file);
            (s.*c.set)(value);
            QVERIFY2(s.problem().isEmpty(), qPrintable(s.problem()));
        }
        Settings again(file);
        QCOMPARE((again.*c.get)(), value);
        for (const Choice& other : choices)
            if (&other != &c)
                QCOMPARE((again.*other.get)(), other.fallback);
    }
}

void TestSettings::dialog_shows_and_saves_each_data() {
    each_round_trips_data();
}

// Each box shows its stored choice, and a click on it is saved at once.
void TestSettings::dialog_shows_and_saves_each() {
    QFETCH(int, index);
    const Choice& c = choices[index];
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    Settings settings(file);
    SettingsDialog dialog(settings);
    dialog.show();
    auto* box = dialog.findChild<QCheckBox*>(QLatin1String(c.box));
    QVERIFY(box);
    QCOMPARE(box->isChecked(), c.fallback);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    QCOMPARE(box->isChecked(), !c.fallback);
    QCOMPARE((Settings(file).*c.get)(), !c.fallback);
    if (c.get == &Settings::start_at_login) {
        QVERIFY(Autostart::enabled());
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QVERIFY(!Autostart::enabled());
        return;
    }
    for (const Choice& other : choices)
        if (&other != &c)
            QCOMPARE((Settings(file).*other.get)(), other.fallback);
}

void TestSettings::failing_store_keeps_defaults_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("cannot save: folder is a file") << "unsavable";
    QTest::newRow("cannot read: file is a folder") << "unreadable";
    QTest::newRow("read-only: read, not saved") << "read-only";
}

// A store that fails says so once and leaves every choice at its default, even one just set.
void TestSettings::failing_store_keeps_defaults() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString file;
    if (kind == QLatin1String("unsavable")) {
        // Runs as root too, where a read-only folder would not stop the write.
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        file = dir.filePath(QStringLiteral("blocker/settings.ini"));
    } else if (kind == QLatin1String("unreadable")) {
        file = dir.filePath(QStringLiteral("settings.ini"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("settings.ini")));
    } else {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("store")));
        file = dir.filePath(QStringLiteral("store/settings.ini"));
        Settings(file).set_close_to_tray(true);
    }
    std::unique_ptr<ReadOnlyStore> read_only;
    if (kind == QLatin1String("read-only")) {
        read_only = std::make_unique<ReadOnlyStore>(dir.filePath(QStringLiteral("store")), file);
        // What was saved before reads as it was, until a save fails.
        Settings before(file);
        QVERIFY(before.problem().isEmpty());
        QCOMPARE(before.close_to_tray(), true);
    }
    Settings s(file);
    for (const Choice& c : choices)
        (s.*c.set)(!c.fallback);
    QVERIFY(!s.problem().isEmpty());
    QVERIFY(s.problem().startsWith(QStringLiteral("❌ Settings could not be")));
    for (const Choice& c : choices)
        QCOMPARE((s.*c.get)(), c.fallback);
}

// The window's own store follows the test's store path, so no test meets the user's settings.
void TestSettings::platform_store_is_the_seam() {
    {
        Settings s;
        s.set_close_to_tray(true);
        QVERIFY(s.problem().isEmpty());
    }
    const QString file = QSettings(QSettings::IniFormat, QSettings::UserScope,
                                   Settings::organisation, Settings::application)
                             .fileName();
    QVERIFY2(file.startsWith(WindowTest::settings_dir() + QLatin1Char('/')), qPrintable(file));
    QCOMPARE(Settings().close_to_tray(), true);
    Settings().set_close_to_tray(false);
    QCOMPARE(Settings().close_to_tray(), false);
}

void TestSettings::exec_argument_quotes_the_path_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << "/usr/bin/quarnel-node"
                           << R"("/usr/bin/quarnel-node")";
    QTest::newRow("spaces") << "/opt/quarnel node/q"
                            << R"("/opt/quarnel node/q")";
    QTest::newRow("shell characters") << R"(/a$b`c"d)"
                                      << R"("/a\\$b\\`c\\"d")";
    QTest::newRow("backslash") << R"(/a\b)"
                               << R"("/a\\\\b")";
    QTest::newRow("field code") << "/100%/q %f"
                                << R"("/100%%/q %%f")";
    QTest::newRow("newline") << "/a\nb"
                             << R"("/a\nb")";
}

// One argument whatever the path holds: nothing of it reaches a shell or a field code.
void TestSettings::exec_argument_quotes_the_path() {
    QFETCH(QString, program);
    QFETCH(QString, exec);
    QCOMPARE(Autostart::exec_argument(program), exec);
}

// Ticked, the entry is there and starts this program; unticked, it is gone.
void TestSettings::autostart_entry_appears_and_goes() {
#ifdef Q_OS_WIN
    QVERIFY(Autostart::disable().isEmpty());
    QVERIFY(!Autostart::enabled());
    QVERIFY(Autostart::enable(QStringLiteral("C:/Program Files/Quarnel Node/q.exe")).isEmpty());
    QVERIFY(Autostart::enabled());
    QCOMPARE(QSettings(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\"
                                      "CurrentVersion\\Run"),
                       QSettings::NativeFormat)
                 .value(QStringLiteral("Quarnel Node"))
                 .toString(),
             QStringLiteral("\"C:\\Program Files\\Quarnel Node\\q.exe\""));
    QVERIFY(Autostart::disable().isEmpty());
    QVERIFY(!Autostart::enabled());
#else
    QTemporaryDir home;
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    const QString path = home.path() + QStringLiteral("/autostart/quarnel-node.desktop");
    QCOMPARE(Autostart::entry_path(), path);
    QVERIFY(!Autostart::enabled());
    const QString program = QStringLiteral("/opt/quarnel node/quarnel-node");
    QVERIFY(Autostart::enable(program).isEmpty());
    QVERIFY(Autostart::enabled());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString entry = QString::fromUtf8(file.readAll());
    QVERIFY(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
    QVERIFY(entry.contains(QStringLiteral("\nExec=\"/opt/quarnel node/quarnel-node\"\n")));
    QVERIFY(entry.contains(QStringLiteral("\nType=Application\n")));
    file.close();
    QVERIFY(Autostart::disable().isEmpty());
    QVERIFY(!QFile::exists(path));
    QVERIFY(Autostart::disable().isEmpty()); // nothing to remove is no fault
    // A config folder that cannot hold the entry says so.
    QFile blocker(home.filePath(QStringLiteral("autostart")));
    QVERIFY(QDir(home.path()).rmdir(QStringLiteral("autostart")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(!Autostart::enable(program).isEmpty());
    qputenv("XDG_CONFIG_HOME", previous);
#endif
}

// Ticked with real clicks in the window's dialog, a fresh window starts the node with no
// click, as its Start button would; unticked, it does not.
void TestSettings::window_starts_the_node_when_set() {
    NodeDir dir(WindowTest::kConf);
    QVERIFY(dir.valid());
    {
        MainWindow window(dir.on_port(WindowTest::fast_timing()));
        window.show();
        SettingsDialog* dialog = open_by_click(window);
        QVERIFY(dialog);
        click_box(WindowTest::child<QCheckBox>(dialog, "start_node_on_open"));
        QTest::mouseClick(WindowTest::child<QPushButton>(dialog, "settings_close"), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(window.state(), WindowState::Idle); // a fresh start, not this one
        QCOMPARE(dir.daemons(), 0);
    }
    {
        MainWindow window(dir.on_port(WindowTest::fast_timing()));
        window.show();
        QTRY_COMPARE_WITH_TIMEOUT(window.state(), WindowState::Running, 20000);
        QCOMPARE(dir.daemons(), 1);
        QCOMPARE(console_text(window).count(QStringLiteral("=== Starting Quarnel Node ===")), 1);
        SettingsDialog* dialog = open_by_click(window);
        QVERIFY(WindowTest::child<QCheckBox>(dialog, "start_node_on_open")->isChecked());
        click_box(WindowTest::child<QCheckBox>(dialog, "start_node_on_open"));
        window.stop_node();
        QTRY_COMPARE_WITH_TIMEOUT(window.state(), WindowState::Stopped, 20000);
    }
    QTRY_VERIFY(dir.daemon_pids().isEmpty());

    MainWindow window(dir.on_port(WindowTest::fast_timing()));
    window.show();
    QCoreApplication::processEvents();
    QCOMPARE(window.state(), WindowState::Idle);
    QCOMPARE(dir.daemons(), 0);
}

// A store the window cannot read gives one error line in the console, and the defaults.
void TestSettings::window_tells_a_broken_store() {
    QTemporaryDir dir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    const QString file = QSettings(QSettings::IniFormat, QSettings::UserScope,
                                   Settings::organisation, Settings::application)
                             .fileName();
    QVERIFY2(QDir().mkpath(file), qPrintable(file)); // the store's file is a folder
    MainWindow window;
    const QString text =
        WindowTest::child<QWidget>(&window, "console")->property("plainText").toString();
    QCOMPARE(text.count(QStringLiteral("Settings could not be")), 1);
    QCOMPARE(window.state(), WindowState::Idle);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, WindowTest::settings_dir());
}

// The header's button, read as "Settings…", opens the window's one dialog, and opens it
// again after it was closed; the tray's menu calls the same open_settings().
void TestSettings::header_button_opens_one_dialog() {
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* button = WindowTest::child<QPushButton>(&window, "settings_btn");
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(button);
    QCOMPARE(spoken->role(), QAccessible::Button);
    QCOMPARE(spoken->text(QAccessible::Name), QStringLiteral("Settings…"));
    QVERIFY(!window.findChild<SettingsDialog*>());

    SettingsDialog* dialog = open_by_click(window);
    QVERIFY(dialog);
    QCOMPARE(dialog->parentWidget(), &window);
    QVERIFY(dialog->isVisible());
    QTest::mouseClick(button, Qt::LeftButton); // open already: the same one, raised
    window.open_settings();
    QCOMPARE(window.findChildren<SettingsDialog*>().size(), 1);
    QTest::mouseClick(WindowTest::child<QPushButton>(dialog, "settings_close"), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(open_by_click(window), dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(window.findChildren<SettingsDialog*>().size(), 1);
    QCOMPARE(window.state(), WindowState::Idle);
}

void TestSettings::login_entry_from_the_header_data() {
    QTest::addColumn<bool>("blocked"); // the entry's folder cannot be made
    QTest::newRow("written and removed") << false;
#ifndef Q_OS_WIN
    QTest::newRow("cannot be written") << true;
#endif
}

// Ticked in the window's dialog, the entry starts this very program; unticked, it is gone. On
// Linux in the test's own config folder, under wine in the test prefix's Run key. An entry
// that cannot be written says so in the console and leaves the box unticked.
void TestSettings::login_entry_from_the_header() {
    QFETCH(bool, blocked);
    QTemporaryDir home;
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    if (blocked) {
        QFile blocker(home.filePath(QStringLiteral("autostart")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    QVERIFY(Autostart::disable().isEmpty());
    MainWindow window;
    window.show();
    SettingsDialog* dialog = open_by_click(window);
    auto* box = WindowTest::child<QCheckBox>(dialog, "start_at_login");
    click_box(box);
    const QString program = QCoreApplication::applicationFilePath();
    if (blocked) {
        QVERIFY(!box->isChecked());
        QVERIFY(!Settings().start_at_login());
        QCOMPARE(
            console_text(window).count(QStringLiteral("❌ Could not change starting at login.")), 1);
        qputenv("XDG_CONFIG_HOME", previous);
        return;
    }
    QVERIFY(box->isChecked());
    QVERIFY(Settings().start_at_login());
    QVERIFY(Autostart::enabled());
#ifdef Q_OS_WIN
    QCOMPARE(QSettings(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\"
                                      "CurrentVersion\\Run"),
                       QSettings::NativeFormat)
                 .value(QStringLiteral("Quarnel Node"))
                 .toString(),
             QLatin1Char('"') + QDir::toNativeSeparators(program) + QLatin1Char('"'));
#else
    QFile entry(home.filePath(QStringLiteral("autostart/quarnel-node.desktop")));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(entry.readAll())
                .contains(QStringLiteral("\nExec=") + Autostart::exec_argument(program) +
                          QLatin1Char('\n')));
    entry.close();
#endif
    click_box(box);
    QVERIFY(!Autostart::enabled());
    QVERIFY(!Settings().start_at_login());
#ifndef Q_OS_WIN
    QVERIFY(!entry.exists());
#endif
    QVERIFY(!console_text(window).contains(QStringLiteral("❌")));
    qputenv("XDG_CONFIG_HOME", previous);
}

void TestSettings::unsavable_choice_told_once_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder is a file") << "unsavable";
    QTest::newRow("read-only") << "read-only";
}

// A tick the store cannot keep says so once in the console, however many follow; the boxes
// then show the defaults the dashboard runs on with, and cannot be ticked.
void TestSettings::unsavable_choice_told_once() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    const QString file = QSettings(QSettings::IniFormat, QSettings::UserScope,
                                   Settings::organisation, Settings::application)
                             .fileName();
    const QString folder = QFileInfo(file).path();
    std::unique_ptr<ReadOnlyStore> read_only;
    if (kind == QLatin1String("unsavable")) {
        QFile blocker(folder); // the store's folder is a file
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else {
        Settings().set_notify_sync_finished(false); // saved while the store could be written
        read_only = std::make_unique<ReadOnlyStore>(folder, file);
    }
    {
        MainWindow window;
        window.show();
        QVERIFY(!console_text(window).contains(QStringLiteral("Settings could not be")));
        SettingsDialog* dialog = open_by_click(window);
        auto* sync = WindowTest::child<QCheckBox>(dialog, "notify_sync_finished");
        QCOMPARE(sync->isChecked(), kind == QLatin1String("unsavable"));
        auto* tray = WindowTest::child<QCheckBox>(dialog, "close_to_tray");
        click_box(tray);
        QCOMPARE(console_text(window).count(
                     QStringLiteral("❌ Settings could not be saved; using the defaults.")),
                 1);
        QVERIFY(!tray->isChecked());
        QVERIFY(!tray->isEnabled());
        QVERIFY(sync->isChecked()); // the default, as the dashboard now runs with it
        QVERIFY(WindowTest::child<QWidget>(dialog, "settings_problem")->isVisible());
        click_box(WindowTest::child<QCheckBox>(dialog, "start_node_on_open"));
        click_box(sync);
        QCOMPARE(console_text(window).count(QStringLiteral("Settings could not be")), 1);
        // The dashboard runs on: Start still starts, by the defaults.
        QCOMPARE(window.state(), WindowState::Idle);
        QVERIFY(WindowTest::child<QPushButton>(&window, "connect_btn")->isEnabled());
    }
    read_only.reset();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, WindowTest::settings_dir());
}

QTEST_MAIN(TestSettings)
#include "test_settings.moc"
