// A dashboard for a test to kill: opens the real window on the current directory, presses
// Start, prints the daemon's process id once it runs, and waits to be killed.
//   faulthost [rpcport]
#include "ui/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>

#include <tlhelp32.h>
#endif

namespace {

QList<long long> children() {
    QList<long long> pids;
#ifdef Q_OS_WIN
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry))
        if (entry.th32ParentProcessID == GetCurrentProcessId())
            pids << entry.th32ProcessID;
    CloseHandle(snapshot);
#else
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!entry[0].isDigit() || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray s = stat.readAll();
        const QList<QByteArray> f = s.mid(s.lastIndexOf(')') + 2).split(' ');
        if (f.size() > 1 && f[1].toLongLong() == QCoreApplication::applicationPid())
            pids << entry.toLongLong();
    }
#endif
    return pids;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    DaemonWorker::Timing timing;
    if (app.arguments().size() > 1)
        timing.rpc_port = app.arguments().at(1).toInt();
    MainWindow window(timing);
    window.show();
    auto* stop = window.findChild<QPushButton*>(QStringLiteral("disconnect_btn"));
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("connect_btn")),
                      Qt::LeftButton);
    if (!stop->isEnabled())
        return 1;
    // The daemon is this program's only child.
    for (long long pid : children())
        std::printf("%lld\n", pid);
    std::fflush(stdout);
    return app.exec();
}
