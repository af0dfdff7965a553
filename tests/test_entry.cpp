// The program itself as it starts on X11: the real executable on a virtual display of its own;
// and the platform it asks Qt for under wine.
#include "ui/displaysetup.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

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
    QTest::newRow("unset") << QByteArray() << false;
    QTest::newRow("set by the user") << QByteArray("xcb_glx") << true;
}

// No widget draws with OpenGL, so Qt's OpenGL support for X11 stays unloaded, unless the
// environment asks for it.
void TestEntry::opengl_left_out_on_x11() {
#ifndef Q_OS_LINUX
    QSKIP("X11 only");
#else
    QFETCH(QByteArray, setting);
    QFETCH(bool, loaded);

    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1280x800x24")});
    QVERIFY2(xvfb.waitForStarted(), "Xvfb is missing: scripts/deps --display installs it");
    QTRY_VERIFY_WITH_TIMEOUT(xvfb.canReadLine(), 30000);
    const QString display = QLatin1Char(':') + QString::fromLatin1(xvfb.readLine().trimmed());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("QT_XCB_GL_INTEGRATION"));
    if (!setting.isNull())
        env.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QString::fromLatin1(setting));
    QTemporaryDir dir;
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(dir.path());
    program.start(QStringLiteral(QUARNEL_PROGRAM), QStringList());
    QVERIFY(program.waitForStarted());

    // The window is shown once the toolkit is set up.
    QProcess search;
    search.setProcessEnvironment(env);
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--sync"),
                  QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                  QStringLiteral("^Quarnel Node$")});
    QVERIFY(search.waitForFinished(60000) && search.exitCode() == 0);

    QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const bool gl = maps.readAll().contains("xcbglintegrations");
    program.terminate();
    program.waitForFinished();
    xvfb.terminate();
    xvfb.waitForFinished();
    QCOMPARE(gl, loaded);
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
