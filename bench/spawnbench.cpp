// What starting a child costs the process that starts it: the starting thread's CPU per start,
// for a bare start of a program that exits at once and for a whole client call, first from
// this process before it has a window, then with the dashboard's window up and its node
// running. Under wine a start forks the whole starting process, so its cost grows with the
// starter's memory; the bare start is what is left once the dashboard's own work is taken
// away. A pause before each start lets it begin cold, as the poller's do, one cycle apart.
//   spawnbench [starts [pause_ms]]      (30 of each, no pause, unless told)
#include "rpc/clientcall.h"
#include "tests/nodedir.h"
#include "tests/ownsettings.h"
#include "ui/fontsetup.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
extern char** environ;
#endif

namespace {

const char* const exit_at_once = "--exit";

#ifdef Q_OS_WIN
QString self_path();

// Under wine the host's /proc shows through drive Z:, and this process's first thread is the
// wine process's own, the newest one started under this program's name. Its schedstat
// counts in nanoseconds, where the thread times count in ticks of 10 ms.
QString first_thread_schedstat() {
    const QString self = QFileInfo(self_path()).fileName();
    QString found;
    long long newest = -1;
    for (const QString& pid : QDir(QStringLiteral("Z:/proc")).entryList(QDir::Dirs)) {
        QFile cmdline("Z:/proc/" + pid + "/cmdline");
        QFile stat("Z:/proc/" + pid + "/stat");
        if (pid.toLongLong() <= 0 || !cmdline.open(QIODevice::ReadOnly) ||
            !stat.open(QIODevice::ReadOnly))
            continue;
        const QString program = QString::fromLocal8Bit(cmdline.readAll().split('\0').value(0));
        const QByteArray fields = stat.readAll();
        const long long started =
            fields.mid(fields.lastIndexOf(')') + 2).split(' ').value(19).toLongLong();
        if (QFileInfo(QString(program).replace('\\', '/')).fileName() == self && started > newest) {
            newest = started;
            found = "Z:/proc/" + pid + "/task/" + pid + "/schedstat";
        }
    }
    return found;
}
#endif

// CPU of the calling thread, the first one, in milliseconds.
double thread_cpu_ms() {
#ifdef Q_OS_WIN
    static const QString schedstat = first_thread_schedstat();
    QFile f(schedstat);
    if (!schedstat.isEmpty() && f.open(QIODevice::ReadOnly))
        return f.readAll().split(' ').value(0).toDouble() / 1e6;
    FILETIME created, ended, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
    const auto ms = [](const FILETIME& t) {
        return ((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4;
    };
    return ms(kernel) + ms(user);
#else
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
#endif
}

// The system's own start of program with one argument, and the wait for its end: no pipe,
// no job, no handle list.
bool bare_start(const QString& program) {
#ifdef Q_OS_WIN
    std::wstring command = L"\"" + program.toStdWString() + L"\" --exit";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program.toStdWString().c_str(), &command[0], nullptr, nullptr, FALSE,
                        DETACHED_PROCESS, nullptr, nullptr, &si, &pi))
        return false;
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
#else
    const QByteArray path = program.toLocal8Bit();
    char* argv[] = {const_cast<char*>(path.constData()), const_cast<char*>(exit_at_once), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, path.constData(), nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid;
#endif
}

// This program's own file, before there is an application to ask.
QString self_path() {
#ifdef Q_OS_WIN
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return QString::fromWCharArray(path, static_cast<int>(n));
#else
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
#endif
}

// Runs one start n times, each after the pause; prints the starting thread's CPU and the
// wall time per start.
bool measure(const char* where, const char* what, int n, int pause_ms,
             const std::function<bool()>& start) {
    double cpu = 0;
    qint64 wall_ns = 0;
    for (int i = 0; i < n; ++i) {
        QThread::msleep(static_cast<unsigned long>(pause_ms));
        const double before = thread_cpu_ms();
        QElapsedTimer clock;
        clock.start();
        if (!start()) {
            std::fprintf(stderr, "%s, %s: start %d failed\n", where, what, i + 1);
            return false;
        }
        wall_ns += clock.nsecsElapsed();
        cpu += thread_cpu_ms() - before;
    }
    std::printf("  %-10s %-34s %6.2f ms CPU  %6.1f ms wall\n", where, what, cpu / n,
                wall_ns / 1e6 / n);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && QByteArray(argv[1]) == exit_at_once)
        return 0;
    const int n = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 30;
    const int pause_ms = argc > 2 ? std::max(0, QByteArray(argv[2]).toInt()) : 0;
    const QString self = self_path();
    const std::atomic<bool> never{false};
    const auto call = [&] {
        const ClientCall::Result r =
            ClientCall::run(self, {QLatin1String(exit_at_once)}, 8000, never);
        return r.outcome == ClientCall::Outcome::Finished && r.exit_code == 0;
    };
    std::printf("spawnbench: %d starts each, %d ms apart: the starting thread's CPU and the wall "
                "time per start\n",
                n, pause_ms);
    if (!measure("no window", "bare start", n, pause_ms, [&] { return bare_start(self); }) ||
        !measure("no window", "client call of that program", n, pause_ms, call))
        return 1;

    QApplication app(argc, argv);
    // The window's settings at their defaults, never the user's.
    QTemporaryDir settings;
    OwnSettings::use(settings.path());
    FontSetup::install_substitutes();
    QApplication::setFont(QFont(QStringLiteral("Segoe UI"), 9));
    NodeDir dir("silent=1\npeers=fixed\n");
    if (!dir.valid()) {
        std::fprintf(stderr, "cannot set up the node's directory\n");
        return 1;
    }
    MainWindow window(dir.on_port(DaemonWorker::Timing()));
    window.show();
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("connect_btn")),
                      Qt::LeftButton);
    // The first poll has come and gone: the dashboard is as big as it is at rest.
    QTest::qWait(5000);
    const auto client = [&] {
        const ClientCall::Result r =
            ClientCall::call_method(QStringLiteral("getblockchaininfo"), dir.port(), 8000, never);
        return r.outcome == ClientCall::Outcome::Finished && r.exit_code == 0;
    };
    const bool ok =
        measure("dashboard", "bare start", n, pause_ms, [&] { return bare_start(self); }) &&
        measure("dashboard", "client call of that program", n, pause_ms, call) &&
        measure("dashboard", "client call getblockchaininfo", n, pause_ms, client);
    window.close();
    return ok ? 0 : 1;
}
