// The program itself as it starts on X11: the real executable on a virtual display of its own.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestEntry : public QObject {
    Q_OBJECT
private slots:
    void opengl_left_out_on_x11_data();
    void opengl_left_out_on_x11();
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

QTEST_GUILESS_MAIN(TestEntry)
#include "test_entry.moc"
