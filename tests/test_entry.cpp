// The program itself as it starts on X11: the real executable on a virtual display of its own,
// with no session bus or with a bus of its own, never the machine's; the platform it asks Qt
// for under wine; and the node it starts by itself when the user chose so.
#include "nodedir.h"
#include "ui/displaysetup.h"
#include "ui/settings.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <unistd.h>
#include <xcb/xcb.h>
#endif
#ifdef Q_OS_WIN
#include "common/underwine.h"
#endif

namespace {

// What the window may take to show, under the thread checker on a loaded machine: a bound
// for a program that hangs, never a wait. The test goes on once the window is mapped, and
// fails at once when the program ends first.
constexpr int kShowLimitMs = 120000;

// A process the test starts. It ends with the test: asked to terminate when it goes out of
// scope, and on Linux sent the terminate signal by the kernel when the test dies, even by a
// kill.
class TestChild : public QProcess {
public:
#ifdef Q_OS_LINUX
    TestChild() : parent_(::getpid()) {}
#endif
    ~TestChild() override {
        if (state() == QProcess::NotRunning)
            return;
        terminate();
        if (!waitForFinished(10000)) {
            kill();
            waitForFinished();
        }
    }

    // The first line it prints, once it has; empty if it ends first.
    QByteArray first_line() {
        if (!QTest::qWaitFor([this] { return canReadLine() || state() == NotRunning; }, 30000))
            return {};
        return canReadLine() ? readLine().trimmed() : QByteArray();
    }

#ifdef Q_OS_LINUX
protected:
    void setupChildProcess() override {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent_) // the test died before the line above
            ::_exit(1);
    }

private:
    const pid_t parent_;
#endif
};

#ifdef Q_OS_LINUX
// A virtual display of the test's own, started in xvfb; its name (":N"), empty if it gave none.
QString start_display(TestChild& xvfb) {
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1280x800x24")});
    if (!xvfb.waitForStarted())
        qFatal("Xvfb is missing: scripts/deps --display installs it");
    const QByteArray number = xvfb.first_line();
    return number.isEmpty() ? QString() : QLatin1Char(':') + QString::fromLatin1(number);
}

// Waits until the program's window shows, and gives its id in *window: an empty text then,
// else what went wrong.
QString wait_for_window(const QProcessEnvironment& env, const QProcess& program,
                        xcb_window_t* window = nullptr) {
    TestChild search;
    search.setProcessEnvironment(env);
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--sync"),
                  QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                  QStringLiteral("^Quarnel Node$")});
    if (!search.waitForStarted())
        return QStringLiteral("xdotool is missing: scripts/deps --display installs it");
    if (!QTest::qWaitFor(
            [&] {
                return search.state() == QProcess::NotRunning ||
                       program.state() == QProcess::NotRunning;
            },
            kShowLimitMs))
        return QStringLiteral("the window did not show");
    if (program.state() != QProcess::Running)
        return QStringLiteral("the program ended before its window showed, exit code %1")
            .arg(program.exitCode());
    if (search.exitCode() != 0)
        return QStringLiteral("xdotool found no window");
    if (window)
        *window = search.readAllStandardOutput().split('\n').value(0).trimmed().toUInt();
    return {};
}

// Asks a window to close as a window manager does when its close button is clicked: the
// WM_DELETE_WINDOW message of the window's protocols. False if it could not be sent.
bool ask_to_close(const QString& display, xcb_window_t window) {
    xcb_connection_t* x = xcb_connect(display.toLatin1().constData(), nullptr);
    const auto atom = [x](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            x, xcb_intern_atom(x, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    };
    bool sent = false;
    if (!xcb_connection_has_error(x)) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        sent = message.type != XCB_ATOM_NONE && message.data.data32[0] != XCB_ATOM_NONE;
        // Checked: a message only flushed before the connection closed was now and then lost.
        xcb_generic_error_t* error =
            sent ? xcb_request_check(
                       x, xcb_send_event_checked(x, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                                 reinterpret_cast<const char*>(&message)))
                 : nullptr;
        sent = sent && !error;
        std::free(error);
    }
    xcb_disconnect(x);
    return sent;
}
#endif

#ifdef Q_OS_WIN
// The dashboard's store in the registry (the test's wine prefix): gone at the start, for
// a store at its defaults, and gone again at the end of scope.
class RegistryStore {
public:
    RegistryStore() { clear(); }
    ~RegistryStore() { clear(); }
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

private:
    static void clear() {
        const QString software = QStringLiteral("HKEY_CURRENT_USER\\Software");
        QSettings organisation(software + QLatin1Char('\\') + Settings::organisation,
                               QSettings::NativeFormat);
        organisation.remove(Settings::application);
        if (organisation.allKeys().isEmpty())
            QSettings(software, QSettings::NativeFormat).remove(Settings::organisation);
    }
};
#endif

// Processes alive that run the program's own image: its guard among them.
QSet<long long> program_processes() {
    const QFileInfo program(QStringLiteral(QUARNEL_PROGRAM));
    const QList<long long> pids = NodeDir::daemons_from(program.path(), program.fileName());
    return QSet<long long>(pids.cbegin(), pids.cend());
}

} // namespace

class TestEntry : public QObject {
    Q_OBJECT
private slots:
    void opengl_left_out_on_x11_data();
    void opengl_left_out_on_x11();
    void font_engine_under_wine_data();
    void font_engine_under_wine();
    void node_starts_with_the_program();
};

void TestEntry::opengl_left_out_on_x11_data() {
    QTest::addColumn<QByteArray>("setting"); // QT_XCB_GL_INTEGRATION as the user set it
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("bus"); // a session bus, as a desktop has one
    QTest::newRow("unset") << QByteArray() << false << false;
    QTest::newRow("set by the user") << QByteArray("xcb_glx") << true << false;
    QTest::newRow("unset, on a session bus") << QByteArray() << false << true;
}

// No widget draws with OpenGL, so Qt's OpenGL support for X11 stays unloaded, unless the
// environment asks for it. With a session bus the program joins it and starts all the same.
void TestEntry::opengl_left_out_on_x11() {
#ifndef Q_OS_LINUX
    QSKIP("X11 only");
#else
    QFETCH(QByteArray, setting);
    QFETCH(bool, loaded);
    QFETCH(bool, bus);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // Declared in the order they start: they end in reverse, the program first.
    TestChild xvfb;
    const QString display = start_display(xvfb);
    QVERIFY2(!display.isEmpty(), "Xvfb gave no display");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("QT_XCB_GL_INTEGRATION"));
    if (!setting.isNull())
        env.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QString::fromLatin1(setting));
    // Never the machine's bus, nor one that libdbus would start for the display and leave
    // running: none at all, or the test's own in its own directory.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    // Its settings and its login entry in the test's folder, at their defaults: never the
    // user's, which might start a node or change what the window shows.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    TestChild session;
    if (bus) {
        session.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1"),
                       QStringLiteral("--address=unix:dir=") + dir.path()});
        QVERIFY2(session.waitForStarted(), "dbus-daemon is missing: scripts/deps --display "
                                           "installs it");
        const QByteArray address = session.first_line();
        QVERIFY2(!address.isEmpty(), "dbus-daemon gave no address");
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(address));
    }

    TestChild program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(dir.path());
    // Its warnings and a sanitizer's report show in the test's output.
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(QUARNEL_PROGRAM), QStringList());
    QVERIFY(program.waitForStarted());

    // The window is shown once the toolkit is set up.
    const QString shown = wait_for_window(env, program);
    QVERIFY2(shown.isEmpty(), qPrintable(shown));

    if (bus) {
        // The bus's first client is the program.
        const auto joined = [&] {
            QProcess ask;
            ask.setProcessEnvironment(env);
            ask.start(QStringLiteral("dbus-send"),
                      {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                       QStringLiteral("--dest=org.freedesktop.DBus"),
                       QStringLiteral("/org/freedesktop/DBus"),
                       QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
                       QStringLiteral("string::1.0")});
            if (!ask.waitForFinished(10000) || ask.exitCode() != 0)
                return false;
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("uint32 (\\d+)"))
                    .match(QString::fromLatin1(ask.readAllStandardOutput()));
            return m.hasMatch() && m.captured(1).toLongLong() == program.processId();
        };
        QVERIFY(QTest::qWaitFor(joined, 30000));
    }

    QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const bool gl = maps.readAll().contains("xcbglintegrations");
    QCOMPARE(gl, loaded);
    // Closed as a session closes it; the bus and the display end after it.
    program.terminate();
    QVERIFY(program.waitForFinished(30000));
#endif
}

void TestEntry::font_engine_under_wine_data() {
    QTest::addColumn<QByteArray>("chosen"); // QT_QPA_PLATFORM as the user set it
    QTest::addColumn<QByteArray>("used");
    QTest::newRow("unset") << QByteArray() << QByteArray("windows:fontengine=freetype");
    QTest::newRow("the platform only")
        << QByteArray("windows") << QByteArray("windows:fontengine=freetype");
    QTest::newRow("other options") << QByteArray("windows:dpiawareness=1,nodirectwrite")
                                   << QByteArray("windows:dpiawareness=1,nodirectwrite,"
                                                 "fontengine=freetype");
    QTest::newRow("an engine chosen")
        << QByteArray("windows:fontengine=gdi") << QByteArray("windows:fontengine=gdi");
    QTest::newRow("an engine among options")
        << QByteArray("windows:dpiawareness=0,fontengine=native")
        << QByteArray("windows:dpiawareness=0,fontengine=native");
    QTest::newRow("another platform") << QByteArray("offscreen") << QByteArray("offscreen");
    QTest::newRow("a name that only begins alike")
        << QByteArray("windowsx:a=b") << QByteArray("windowsx:a=b");
}

// Under wine Qt's GDI engine crashes on a glyph from a fallback font, so the Windows platform
// draws with FreeType there; a user's own engine or platform stands.
void TestEntry::font_engine_under_wine() {
    QFETCH(QByteArray, chosen);
    QFETCH(QByteArray, used);
    QCOMPARE(DisplaySetup::platform_under_wine(chosen), used);
}

// With "start the node when the dashboard opens" on, the program as a user starts it runs the
// node with no click. Closed as a user closes it, it stops the node cleanly first and leaves
// nothing running.
void TestEntry::node_starts_with_the_program() {
#if defined(Q_OS_WIN)
    if (!under_wine())
        QSKIP("it writes the user's own registry: under wine only");
#elif !defined(Q_OS_LINUX)
    QSKIP("Linux and wine only");
#endif
    NodeDir node;
    QVERIFY(node.valid());
    // The dashboard tells its client the usual port: the client goes to this node's instead,
    // and notes each call.
    QVERIFY(node.write_conf("client_rpcport=" + QByteArray::number(node.port()) +
                            "\nclient_log=calls.log\n"));
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
#ifdef Q_OS_WIN
    // The platform's store, the registry of the test's wine prefix.
    RegistryStore store;
    Settings settings;
#else
    // The platform's store, in the program's config folder: the test's own.
    Settings settings(home.filePath(
        QStringLiteral("config/%1/%2.conf").arg(Settings::organisation, Settings::application)));
#endif
    settings.set_start_node_on_open(true);
    QVERIFY2(settings.problem().isEmpty(), qPrintable(settings.problem()));
    const QSet<long long> before = program_processes();

#ifdef Q_OS_LINUX
    TestChild xvfb;
    const QString display = start_display(xvfb);
    QVERIFY2(!display.isEmpty(), "Xvfb gave no display");
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
#else
    // Real windows, on wine's display-less driver: what a close request goes to.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("windows"));
#endif
    TestChild program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(node.path());
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(QUARNEL_PROGRAM), QStringList());
    QVERIFY(program.waitForStarted());
#ifdef Q_OS_LINUX
    xcb_window_t window = 0;
    const QString shown = wait_for_window(env, program, &window);
    QVERIFY2(shown.isEmpty(), qPrintable(shown));
#endif

    // With no click the node runs from its folder, and the dashboard asks it how it is.
    const auto asked = [&] {
        QFile calls(node.path(QStringLiteral("calls.log")));
        return calls.open(QIODevice::ReadOnly) && calls.readAll().contains("getblockchaininfo");
    };
    QVERIFY2(QTest::qWaitFor([&] { return asked() || program.state() == QProcess::NotRunning; },
                             kShowLimitMs),
             "the node did not start");
    QVERIFY2(program.state() == QProcess::Running, "the program ended");
    QCOMPARE(node.daemons(), 1);

    // Closed as its close button closes it.
#ifdef Q_OS_LINUX
    QVERIFY(ask_to_close(display, window));
#else
    program.terminate(); // WM_CLOSE to its windows
#endif
    QVERIFY2(QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, kShowLimitMs),
             "the program did not end");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // The node had ended before it, and cleanly: its shutdown removes the cookie, which a
    // kill leaves.
    QCOMPARE(node.daemons(), 0);
    QVERIFY(!QFile::exists(node.path(QStringLiteral(".cookie"))));
    // Its guard ends with it.
    QTRY_VERIFY_WITH_TIMEOUT((program_processes() - before).isEmpty(), 30000);
}

QTEST_GUILESS_MAIN(TestEntry)
#include "test_entry.moc"
