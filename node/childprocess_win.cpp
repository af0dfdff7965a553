#include "node/childprocess.h"

#include "node/windowsargument.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>
#include <windows.h>

struct ChildProcess::Impl {
    std::mutex mutex; // guards every field below but out_read
    HANDLE process = nullptr;
    DWORD pid = 0;
    QString lifetime_warning;
    HANDLE out_read = nullptr; // used only by the reading thread; closed in the destructor

    // The process handle stays open until the destructor, so the id is never recycled
    // under it and a copy may be waited on without the lock.
    HANDLE handle() {
        std::lock_guard<std::mutex> lock(mutex);
        return process;
    }
};

namespace {

QString error_text(const char* what, DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString message = n > 0 ? QString::fromWCharArray(text, static_cast<int>(n)).trimmed()
                            : QStringLiteral("error %1").arg(code);
    if (text)
        LocalFree(text);
    return QStringLiteral("%1: %2").arg(QLatin1String(what), message);
}

QString last_error(const char* what) {
    return error_text(what, GetLastError());
}

// One job for every child, closed only when this process ends, whatever ends it: then the
// system kills what is left in it. Set up once; when it can't be, the reason is kept.
struct KillOnCloseJob {
    HANDLE job = nullptr;
    QString error;

    KillOnCloseJob() {
        job = CreateJobObjectW(nullptr, nullptr);
        if (!job) {
            error = last_error("cannot create a job");
            return;
        }
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
        info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info)) {
            error = last_error("cannot set up a job");
            CloseHandle(job);
            job = nullptr;
        }
    }

    static KillOnCloseJob& instance() {
        static KillOnCloseJob j;
        return j;
    }
};

// Adds to the job; on failure the reason why the child could outlive this process.
QString tie_to_job(HANDLE process) {
    const KillOnCloseJob& j = KillOnCloseJob::instance();
    if (!j.job)
        return j.error;
    if (!AssignProcessToJobObject(j.job, process))
        return last_error("cannot add it to a kill-on-close job");
    return QString();
}

// The program's own name is read up to the next quote, with no escapes, and a path holds
// no quote.
QString command_line(const QString& native_program, const QStringList& args) {
    QString command = QLatin1Char('"') + native_program + QLatin1Char('"');
    for (const QString& a : args)
        command += QLatin1Char(' ') + windows_argument(a);
    return command;
}

// The child inherits exactly these handles and nothing else this process holds.
class HandleList {
public:
    bool set(std::vector<HANDLE> handles, QString* error) {
        handles_ = std::move(handles);
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
            list_ = nullptr;
            *error = last_error("cannot start");
            return false;
        }
        if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
            *error = last_error("cannot start");
            return false;
        }
        return true;
    }
    ~HandleList() {
        if (list_)
            DeleteProcThreadAttributeList(list_);
    }
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::vector<char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

} // namespace

ChildProcess::ChildProcess() : impl_(new Impl) {}

ChildProcess::~ChildProcess() {
    if (impl_->process) {
        if (WaitForSingleObject(impl_->process, 0) != WAIT_OBJECT_0) {
            TerminateProcess(impl_->process, 1);
            WaitForSingleObject(impl_->process, INFINITE);
        }
        CloseHandle(impl_->process);
    }
    if (impl_->out_read)
        CloseHandle(impl_->out_read);
}

bool ChildProcess::start(const QString& program, const QStringList& args, Output mode,
                         QString* error) {
    // Inheritable, for the handle list; no other child is started without such a list.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_read = nullptr;
    HANDLE out_write = nullptr;
    if (!CreatePipe(&out_read, &out_write, &inherit, 1 << 20)) {
        *error = last_error("cannot create pipe");
        return false;
    }
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    HANDLE null_dev =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, OPEN_EXISTING, 0, nullptr);
    if (null_dev == INVALID_HANDLE_VALUE) {
        *error = last_error("cannot open the null device");
        CloseHandle(out_read);
        CloseHandle(out_write);
        return false;
    }

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = null_dev;
    si.StartupInfo.hStdOutput = out_write;
    si.StartupInfo.hStdError = mode == Output::Merged ? out_write : null_dev;

    const QString native = QDir::toNativeSeparators(QFileInfo(program).absoluteFilePath());
    std::wstring application = native.toStdWString();
    std::wstring cmd = command_line(native, args).toStdWString();
    PROCESS_INFORMATION pi{};
    HandleList inherited;
    QString why;
    bool ok = inherited.set({null_dev, out_write}, &why);
    if (ok) {
        si.lpAttributeList = inherited.get();
        // Suspended until it is in the job, so that nothing it starts escapes the job.
        ok = CreateProcessW(application.c_str(), &cmd[0], nullptr, nullptr, TRUE,
                            CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT,
                            nullptr, nullptr, &si.StartupInfo, &pi) != 0;
        if (!ok)
            why = last_error("cannot start");
    }
    CloseHandle(out_write);
    CloseHandle(null_dev);
    if (!ok) {
        CloseHandle(out_read);
        *error = why;
        return false;
    }
    const QString untied = tie_to_job(pi.hProcess);
    if (ResumeThread(pi.hThread) == static_cast<DWORD>(-1)) {
        *error = last_error("cannot start");
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        CloseHandle(out_read);
        return false;
    }
    CloseHandle(pi.hThread);
    impl_->out_read = out_read;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->process = pi.hProcess;
    impl_->pid = pi.dwProcessId;
    impl_->lifetime_warning = untied;
    return true;
}

QString ChildProcess::lifetime_warning() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->lifetime_warning;
}

long long ChildProcess::read(char* buffer, long long size, int timeout_ms, QString* error) {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(impl_->out_read, nullptr, 0, nullptr, &available, nullptr)) {
            if (GetLastError() == ERROR_BROKEN_PIPE)
                return EndOfStream;
            *error = last_error("read");
            return ReadFailed;
        }
        if (available > 0)
            break;
        if (timeout_ms >= 0 && GetTickCount64() - start >= static_cast<ULONGLONG>(timeout_ms))
            return TimedOut;
        Sleep(5);
    }
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<long long>(size, MAXDWORD));
    if (!ReadFile(impl_->out_read, buffer, want, &n, nullptr)) {
        if (GetLastError() == ERROR_BROKEN_PIPE)
            return EndOfStream;
        *error = last_error("read");
        return ReadFailed;
    }
    return n;
}

// The platform's terminate request: the child ends at once, with exit status 1. A child that
// has ended already is left alone, so its own status stays.
bool ChildProcess::terminate() {
    const HANDLE h = impl_->handle();
    if (!h || WaitForSingleObject(h, 0) == WAIT_OBJECT_0)
        return false;
    return TerminateProcess(h, 1) != 0;
}

bool ChildProcess::kill() {
    return terminate();
}

bool ChildProcess::wait_for_exit(int timeout_ms) {
    const HANDLE h = impl_->handle();
    const DWORD wait = timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms);
    return h && WaitForSingleObject(h, wait) == WAIT_OBJECT_0;
}

// What the child started stays in the dashboard's job, which ends it when the dashboard exits.
void ChildProcess::end_group(int) {}

// The job already holds the child and all it starts.
void ChildProcess::hand_to_guard(int) {}

bool ChildProcess::has_exited() {
    return wait_for_exit(0);
}

int ChildProcess::exit_code() {
    const HANDLE h = impl_->handle();
    DWORD code = 0;
    if (!h || WaitForSingleObject(h, 0) != WAIT_OBJECT_0 || !GetExitCodeProcess(h, &code))
        return 0;
    return static_cast<int>(code);
}

long long ChildProcess::pid() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->process ? static_cast<long long>(impl_->pid) : -1;
}
