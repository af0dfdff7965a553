// The program itself as it starts on X11: the real executable on a virtual display of its own,
// with no session bus or with a bus of its own, never the machine's; and the platform it asks
// Qt for under wine.
#include "ui/displaysetup.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_LINUX
// What the window may take to show, under the thread checker on a loaded machine: a bound
// for a program that hangs, never a wait. The test goes on once the window is mapped, and
// fails at once when the program ends first.
constexpr int kShowLimitMs = 120000;

// A process the test starts. It ends with the test: asked to terminate when it goes out of
// scope, and sent the terminate signal by the kernel when the test dies, even by a kill.
class TestChild : public QProcess {
public:
    TestChild() : parent_(::getpid()) {}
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

protected:
    void setupChildProcess() override {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent_) // the test died before the line above
            ::_exit(1);
    }

private:
    const pid_t parent_;
};
#endif

} // namespace

class TestEntry : public QObject {
    Q_OBJECT
private slots:
    void opengl_left_out_on_x11_data();
    void opengl_left_out_on_x11();
    void font_engine_under_wine_data();
    void font_engine_under_wine();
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
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1280x800x24")});
    QVERIFY2(xvfb.waitForStarted(), "Xvfb is missing: scripts/deps --display installs it");
    const QByteArray number = xvfb.first_line();
    QVERIFY2(!number.isEmpty(), "Xvfb gave no display");
    const QString display = QLatin1Char(':') + QString::fromLatin1(number);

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
    TestChild search;
    search.setProcessEnvironment(env);
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--sync"),
                  QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                  QStringLiteral("^Quarnel Node$")});
    QVERIFY2(search.waitForStarted(), "xdotool is missing: scripts/deps --display installs it");
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     return search.state() == QProcess::NotRunning ||
                            program.state() == QProcess::NotRunning;
                 },
                 kShowLimitMs),
             "the window did not show");
    QVERIFY2(program.state() == QProcess::Running,
             qPrintable(QStringLiteral("the program ended before its window showed, exit code %1")
                            .arg(program.exitCode())));
    QCOMPARE(search.exitCode(), 0);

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

QTEST_GUILESS_MAIN(TestEntry)
#include "test_entry.moc"
