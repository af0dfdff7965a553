// Windows side of ChildProcess. It cannot be compiled on the build machines; keep it minimal.
#include "node/childprocess.h"

#include <QDir>
#include <QThread>

#include <mutex>
#include <windows.h>

struct ChildProcess::Impl {
    std::mutex mutex;
    HANDLE process = nullptr;
    HANDLE out_read = nullptr;
    DWORD pid = 0;
};

namespace {

// Children are put in one job that dies with the dashboard, so no node outlives it.
HANDLE kill_on_close_job() {
    static HANDLE job = [] {
        HANDLE j = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
        info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(j, JobObjectExtendedLimitInformation, &info, sizeof info);
        return j;
    }();
    return job;
}

QString quoted(const QString& arg) {
    if (!arg.isEmpty() && !arg.contains(QRegExp(QStringLiteral("[\\s\"]"))))
        return arg;
    QString out = QStringLiteral("\"");
    int slashes = 0;
    for (QChar c : arg) {
        if (c == QLatin1Char('\\')) {
            ++slashes;
            continue;
        }
        out += QString(c == QLatin1Char('"') ? slashes * 2 + 1 : slashes, QLatin1Char('\\'));
        slashes = 0;
        out += c;
    }
    out += QString(slashes * 2, QLatin1Char('\\')) + QLatin1Char('"');
    return out;
}

QString last_error(const char* what) {
    return QStringLiteral("%1 (error %2)").arg(QLatin1String(what)).arg(GetLastError());
}

} // namespace

ChildProcess::ChildProcess() : d(new Impl) {}

ChildProcess::~ChildProcess() {
    if (d->process) {
        if (WaitForSingleObject(d->process, 0) != WAIT_OBJECT_0) {
            TerminateProcess(d->process, 1);
            WaitForSingleObject(d->process, INFINITE);
        }
        CloseHandle(d->process);
    }
    if (d->out_read)
        CloseHandle(d->out_read);
}

bool ChildProcess::start(const QString& program, const QStringList& args, Output mode,
                         QString* error) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_write = nullptr;
    if (!CreatePipe(&d->out_read, &out_write, &inherit, 1 << 20)) {
        *error = last_error("cannot create pipe");
        return false;
    }
    SetHandleInformation(d->out_read, HANDLE_FLAG_INHERIT, 0);
    HANDLE null_dev =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, OPEN_EXISTING, 0, nullptr);

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = null_dev;
    si.hStdOutput = out_write;
    si.hStdError = mode == Output::Merged ? out_write : null_dev;

    QString command = quoted(QDir::toNativeSeparators(program));
    for (const QString& a : args)
        command += QLatin1Char(' ') + quoted(a);
    std::wstring cmd = command.toStdWString();
    PROCESS_INFORMATION pi{};
    const BOOL ok = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE,
                                   CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &si, &pi);
    CloseHandle(out_write);
    CloseHandle(null_dev);
    if (!ok) {
        *error = last_error("cannot start");
        return false;
    }
    AssignProcessToJobObject(kill_on_close_job(), pi.hProcess);
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    std::lock_guard<std::mutex> lock(d->mutex);
    d->process = pi.hProcess;
    d->pid = pi.dwProcessId;
    return true;
}

long long ChildProcess::read(char* buffer, long long size, int timeout_ms, QString* error) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout_ms);
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(d->out_read, nullptr, 0, nullptr, &available, nullptr))
            return GetLastError() == ERROR_BROKEN_PIPE ? EndOfStream : ReadFailed;
        if (available > 0)
            break;
        if (GetTickCount64() >= deadline)
            return TimedOut;
        Sleep(5);
    }
    DWORD n = 0;
    if (!ReadFile(d->out_read, buffer, static_cast<DWORD>(size), &n, nullptr)) {
        if (GetLastError() == ERROR_BROKEN_PIPE)
            return EndOfStream;
        *error = last_error("read");
        return ReadFailed;
    }
    return n;
}

// The platform's terminate request ends the process at once, with exit status 1.
bool ChildProcess::terminate() {
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->process && TerminateProcess(d->process, 1);
}

bool ChildProcess::kill() {
    return terminate();
}

bool ChildProcess::wait_for_exit(int timeout_ms) {
    return d->process &&
           WaitForSingleObject(d->process, static_cast<DWORD>(timeout_ms)) == WAIT_OBJECT_0;
}

// What the child started stays in the dashboard's job, which ends it when the dashboard exits.
void ChildProcess::end_group(int) {}

bool ChildProcess::has_exited() {
    return wait_for_exit(0);
}

int ChildProcess::exit_code() {
    DWORD code = 0;
    GetExitCodeProcess(d->process, &code);
    return static_cast<int>(code);
}

long long ChildProcess::pid() const {
    return d->pid;
}
