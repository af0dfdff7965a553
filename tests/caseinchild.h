#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QtGlobal>

namespace CaseInChild {

// Runs the current case (with its data row) again in a child of this test program, under env
// plus mark=1, and checks that it passed there; its output is shown when it did not. For a
// case that needs a process of its own: another display, or a program loop that ends.
inline void run(const char* mark, QProcessEnvironment env) {
    QProcess child;
    env.insert(QString::fromLatin1(mark), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QString test = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        test += QLatin1Char(':') + QString::fromUtf8(QTest::currentDataTag());
    child.start(QCoreApplication::applicationFilePath(), {test});
    const bool ended = child.waitForFinished(120000);
    const QByteArray output = child.readAll();
    if (!ended || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        qWarning().noquote() << output;
    QVERIFY2(ended, "the child did not end");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
}

// Whether this process is such a child.
inline bool is_child(const char* mark) {
    return qEnvironmentVariableIsSet(mark);
}

} // namespace CaseInChild
