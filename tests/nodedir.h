#pragma once

// A throw-away resource and data directory holding the development node, made the current
// directory for as long as it lives. Its node serves RPC on a free port, so tests run beside
// each other and beside a real node. NodeDirs nest: the newer one has to go first.
#include "run/daemonworker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#ifdef Q_OS_WIN
#include <winsock2.h> // before windows.h

#include <windows.h>

#include <tlhelp32.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

class NodeDir {
public:
    explicit NodeDir(const QByteArray& conf = {}, bool with_client = true)
        : previous_(QDir::currentPath()), port_(reserve_port(&reservation_)) {
        valid_ = dir_.isValid() && port_ > 0 &&
                 QFile::copy(QStringLiteral(DEVNODE_DAEMON), path("vedivuzo.exe")) &&
                 (!with_client ||
                  QFile::copy(QStringLiteral(DEVNODE_CLIENT), path("quarnel-cli.exe"))) &&
                 write_conf(conf) && QDir::setCurrent(dir_.path());
    }
    ~NodeDir() {
        QDir::setCurrent(previous_);
        release_port(reservation_);
    }

    // False when the directory, its programs, its conf or the change of directory failed.
    bool valid() const { return valid_; }

    int port() const { return port_; }
    // timing, with the client told this node's port.
    DaemonWorker::Timing on_port(DaemonWorker::Timing timing) const {
        timing.rpc_port = port_;
        return timing;
    }

    QString path() const { return dir_.path(); }
    QString path(const QString& name) const { return dir_.filePath(name); }
    bool write(const QString& name, const QByteArray& bytes) const {
        QFile f(path(name));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }
    // Rewrites quarnel.conf: this node's port and a short catch-up with quick blocks, then
    // conf, whose keys win over those before them.
    bool write_conf(const QByteArray& conf) const {
        return write("quarnel.conf", "rpcport=" + QByteArray::number(port_) +
                                         "\ncatchup_seconds=2\nblock_interval=1\n" + conf);
    }
    bool remove(const QString& name) const { return QFile::remove(path(name)); }

#ifdef Q_OS_WIN
    // True while a process with this id runs.
    static bool alive(long long pid) {
        const HANDLE h =
            pid > 0 ? OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)) : nullptr;
        if (!h)
            return false;
        const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
        CloseHandle(h);
        return running;
    }

    // Daemons alive that were started from the directory at path.
    static QList<long long> daemons_from(const QString& path,
                                         const QString& program = QStringLiteral("vedivuzo.exe")) {
        const QString exe =
            QDir::toNativeSeparators(QDir(QFileInfo(path).canonicalFilePath()).filePath(program));
        QList<long long> pids;
        for (const PROCESSENTRY32W& p : processes()) {
            const HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, p.th32ProcessID);
            if (!h)
                continue;
            wchar_t image[MAX_PATH * 4];
            DWORD size = MAX_PATH * 4;
            const bool named = QueryFullProcessImageNameW(h, 0, image, &size) != 0;
            CloseHandle(h);
            if (named &&
                QString::fromWCharArray(image, static_cast<int>(size))
                        .compare(exe, Qt::CaseInsensitive) == 0 &&
                alive(p.th32ProcessID))
                pids << p.th32ProcessID;
        }
        return pids;
    }

    // Children of this process still present.
    static QList<long long> child_pids() {
        QList<long long> pids;
        for (const PROCESSENTRY32W& p : processes())
            if (p.th32ParentProcessID == GetCurrentProcessId())
                pids << p.th32ProcessID;
        return pids;
    }

    // The process pid and the children it started, those alive: what a process group would
    // hold. A child keeps its parent's id after the parent has ended. The console host the
    // system starts for a console program is no child of the program's own.
    static QList<long long> group_members(long long pid) {
        QList<long long> pids;
        for (const PROCESSENTRY32W& p : processes())
            if ((p.th32ProcessID == pid || p.th32ParentProcessID == pid) &&
                _wcsicmp(p.szExeFile, L"conhost.exe") != 0 && alive(p.th32ProcessID))
                pids << p.th32ProcessID;
        return pids;
    }

    // Names of this process's threads as the operating system shows them.
    static QStringList thread_names() {
        using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
        const auto get = reinterpret_cast<GetDescription>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
        QStringList names;
        const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
        THREADENTRY32 t{};
        t.dwSize = sizeof t;
        for (BOOL more = Thread32First(snapshot, &t); get && more;
             more = Thread32Next(snapshot, &t)) {
            if (t.th32OwnerProcessID != GetCurrentProcessId())
                continue;
            const HANDLE h = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, t.th32ThreadID);
            wchar_t* name = nullptr;
            if (h && SUCCEEDED(get(h, &name)) && name) {
                names << QString::fromWCharArray(name);
                LocalFree(name);
            }
            if (h)
                CloseHandle(h);
        }
        CloseHandle(snapshot);
        return names;
    }

private:
    static QList<PROCESSENTRY32W> processes() {
        QList<PROCESSENTRY32W> list;
        const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32W p{};
        p.dwSize = sizeof p;
        for (BOOL more = Process32FirstW(snapshot, &p); more; more = Process32NextW(snapshot, &p))
            list << p;
        CloseHandle(snapshot);
        return list;
    }

public:
#else
    // True while a process with this id exists and is not a zombie.
    static bool alive(long long pid) {
        if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0)
            return false;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray s = stat.readAll();
        const int close = s.lastIndexOf(')');
        return close < 0 || s.mid(close + 2, 1) != "Z";
    }

    // Daemons alive that were started from the directory at path. A daemon's own fork is
    // still the daemon's program until it runs another (a child it spawns, caught before its
    // exec) or its parent has gone (a detaching daemon's copy): no second daemon.
    static QList<long long> daemons_from(const QString& path,
                                         const QString& program = QStringLiteral("vedivuzo.exe")) {
        const QString exe = QDir(QFileInfo(path).canonicalFilePath()).filePath(program);
        QHash<long long, long long> parents;
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            const long long pid = entry.toLongLong();
            if (pid > 0 && QFile::symLinkTarget("/proc/" + entry + "/exe") == exe && alive(pid)) {
                const QList<QByteArray> f = stat_fields(entry);
                parents.insert(pid, f.size() > 1 ? f[1].toLongLong() : 0);
            }
        }
        QList<long long> pids;
        for (auto it = parents.cbegin(); it != parents.cend(); ++it)
            if (!parents.contains(it.value()))
                pids << it.key();
        std::sort(pids.begin(), pids.end());
        return pids;
    }
    // The fields of /proc/<entry>/stat after the command name (state, parent, group, ...);
    // none when entry is no process.
    static QList<QByteArray> stat_fields(const QString& entry) {
        QFile stat("/proc/" + entry + "/stat");
        if (entry.toLongLong() <= 0 || !stat.open(QIODevice::ReadOnly))
            return {};
        const QByteArray s = stat.readAll();
        return s.mid(s.lastIndexOf(')') + 2).split(' ');
    }

    // Processes alive in the process group pgid.
    static QList<long long> group_members(long long pgid) {
        QList<long long> pids;
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            const QList<QByteArray> f = stat_fields(entry);
            if (f.size() > 2 && f[2].toLongLong() == pgid && f[0] != "Z")
                pids << entry.toLongLong();
        }
        return pids;
    }

    // Children of this process still present, zombies included.
    static QList<long long> child_pids() {
        QList<long long> pids;
        const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            const QList<QByteArray> f = stat_fields(entry);
            if (f.size() > 1 && f[1] == self)
                pids << entry.toLongLong();
        }
        return pids;
    }

    // Names of this process's threads as the operating system shows them.
    static QStringList thread_names() {
        QStringList names;
        for (const QString& t :
             QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(t));
            if (comm.open(QIODevice::ReadOnly))
                names << QString::fromUtf8(comm.readAll()).trimmed();
        }
        return names;
    }

#endif
    // A port on 127.0.0.1 that nothing listens on right now. Asked of the system directly:
    // the benchmarks set up here too, and a network library loaded for this would count in
    // the memory they measure.
    static int free_port() {
#ifdef Q_OS_WIN
        WSADATA winsock;
        if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0)
            return 0;
        const SOCKET probe = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        const bool open = probe != INVALID_SOCKET;
        int size = sizeof(sockaddr_in);
#else
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        const bool open = probe >= 0;
        socklen_t size = sizeof(sockaddr_in);
#endif
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        auto* any = reinterpret_cast<sockaddr*>(&address);
        const int port = open && ::bind(probe, any, size) == 0 && ::listen(probe, 1) == 0 &&
                                 ::getsockname(probe, any, &size) == 0
                             ? ntohs(address.sin_port)
                             : 0;
#ifdef Q_OS_WIN
        if (open)
            closesocket(probe);
        WSACleanup();
#else
        if (open)
            ::close(probe);
#endif
        return port;
    }
    // A free port, kept from the tests beside this one for as long as the directory lives.
    // Released as soon as it was found, it was now and then taken by the node of another
    // test before this directory's node had bound it, and this node ended at once. On Linux
    // a socket bound to it with SO_REUSEADDR and not listening keeps it: the system gives it
    // to no other look for a free port, and the node, which binds it with SO_REUSEADDR too
    // (as Qt's server does), may still listen on it. Windows lets such a socket be taken
    // over, so there the port is only found.
    static int reserve_port(int* reservation) {
#ifdef Q_OS_WIN
        *reservation = -1;
        return free_port();
#else
        *reservation = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        auto* any = reinterpret_cast<sockaddr*>(&address);
        socklen_t size = sizeof address;
        const int on = 1;
        if (*reservation >= 0 &&
            ::setsockopt(*reservation, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
            ::bind(*reservation, any, size) == 0 && ::getsockname(*reservation, any, &size) == 0)
            return ntohs(address.sin_port);
        if (*reservation >= 0)
            ::close(*reservation);
        *reservation = -1;
        return 0;
#endif
    }
    static void release_port(int reservation) {
#ifdef Q_OS_WIN
        Q_UNUSED(reservation);
#else
        if (reservation >= 0)
            ::close(reservation);
#endif
    }
    static int child_processes() {
        return child_pids().size();
    }
    int daemons() const {
        return daemons_from(dir_.path()).size();
    }
    QList<long long> daemon_pids() const {
        return daemons_from(dir_.path());
    }

private:
    QString previous_;
    int reservation_ = -1; // the socket that keeps port_ (Linux)
    int port_;
    QTemporaryDir dir_;
    bool valid_ = false;
};
