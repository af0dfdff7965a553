#include "process/childprocess.h"

#include "common/windowsargument.h"
#include "process/pipereader.h"
#include "process/windowserror.h"
#include "process/windowsjob.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// The first JobPlan worth trying here: a plan that failed once is not tried again.
std::atomic<int> first_plan{Nested};

// The program's own name is read up to the next quote, with no escapes, and a path holds
// no quote.
QString command_line(const QString& native_program, const QStringList& args) {
    QString command = QLatin1Char('"') + native_program + QLatin1Char('"');
    for (const QString& a : args)
        command += QLatin1Char(' ') + windows_argument(a);
    return command;
}

#ifndef PROC_THREAD_ATTRIBUTE_JOB_LIST
#define PROC_THREAD_ATTRIBUTE_JOB_LIST 0x0002000D
#endif

// The child inherits exactly these handles and nothing else this process holds; with jobs,
// it is created inside them.
class StartList {
public:
    bool set(std::vector<HANDLE> handles, std::vector<HANDLE> jobs, QString* error) {
        handles_ = std::move(handles);
        jobs_ = std::move(jobs);
        const DWORD count = jobs_.empty() ? 1 : 2;
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, count, 0, &size);
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!InitializeProcThreadAttributeList(list_, count, 0, &size)) {
            list_ = nullptr;
            *error = last_error("cannot start");
            return false;
        }
        if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       handles_.size() * sizeof(HANDLE), nullptr, nullptr) ||
            (!jobs_.empty() &&
             !UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, jobs_.data(),
                                        jobs_.size() * sizeof(HANDLE), nullptr, nullptr))) {
            *error = last_error("cannot start");
            return false;
        }
        return true;
    }
    ~StartList() {
        if (list_)
            DeleteProcThreadAttributeList(list_);
    }
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::vector<HANDLE> jobs_;
    std::vector<char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// Creates the child suspended, inside jobs from birth where the system can (Windows 10 and
// later): a dashboard that dies before its child is in its jobs leaves the child behind,
// suspended for good. Elsewhere it is created outside them, and *in_jobs is false.
bool create_child(std::wstring& application, std::wstring& cmd, DWORD flags, STARTUPINFOEXW si,
                  const std::vector<HANDLE>& handles, const std::vector<HANDLE>& jobs,
                  PROCESS_INFORMATION* pi, bool* in_jobs, QString* why) {
    *in_jobs = false;
    if (!jobs.empty()) {
        StartList list;
        QString unused;
        if (list.set(handles, jobs, &unused)) {
            si.lpAttributeList = list.get();
            if (CreateProcessW(application.c_str(), &cmd[0], nullptr, nullptr, TRUE, flags, nullptr,
                               nullptr, &si.StartupInfo, pi)) {
                // A system that does not know the attribute may pass over it.
                *in_jobs = in_job(pi->hProcess, jobs.back());
                return true;
            }
        }
    }
    StartList list;
    if (!list.set(handles, {}, why))
        return false;
    si.lpAttributeList = list.get();
    if (CreateProcessW(application.c_str(), &cmd[0], nullptr, nullptr, TRUE, flags, nullptr,
                       nullptr, &si.StartupInfo, pi))
        return true;
    const DWORD code = GetLastError();
    *why = start_error();
    SetLastError(code); // for the caller, which may name it otherwise
    return false;
}

} // namespace

struct ChildProcess::Impl {
    std::mutex mutex; // guards every field below but reader
    HANDLE process = nullptr;
    HANDLE job = nullptr; // the run's own job: the child and whatever it starts
    DWORD pid = 0;
    bool group_ended = false;
    QString lifetime_warning;
    std::unique_ptr<PipeReader> reader; // used only by the reading thread
    HANDLE err_read = nullptr;          // Output::SeparateError: read once the child has ended

    // The handles stay open until the destructor, so the id is never recycled under them
    // and copies may be waited on without the lock.
    HANDLE handle() {
        std::lock_guard<std::mutex> lock(mutex);
        return process;
    }
};

ChildProcess::ChildProcess() : impl_(new Impl) {}

ChildProcess::~ChildProcess() {
    if (impl_->process) {
        if (WaitForSingleObject(impl_->process, 0) != WAIT_OBJECT_0) {
            if (impl_->job)
                TerminateJobObject(impl_->job, 1);
            else
                TerminateProcess(impl_->process, 1);
            WaitForSingleObject(impl_->process, kill_wait_ms);
        }
        CloseHandle(impl_->process);
    }
    // Whatever is left in the job is killed as its handle closes.
    if (impl_->job)
        CloseHandle(impl_->job);
    if (impl_->err_read)
        CloseHandle(impl_->err_read);
    if (impl_->reader && !impl_->reader->cancel())
        impl_->reader.release(); // left to the system, which may still write into it
}

bool ChildProcess::start(const QString& program, const QStringList& args, Output mode,
                         QString* error, Console console) {
    // Inheritable, for the handle list; no other child is started without such a list.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_read = nullptr;
    HANDLE out_write = nullptr;
    if (!create_pipe(&out_read, &out_write, &inherit, error))
        return false;
    auto reader = std::make_unique<PipeReader>(out_read);
    HANDLE null_dev =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, OPEN_EXISTING, 0, nullptr);
    if (null_dev == INVALID_HANDLE_VALUE) {
        *error = last_error("cannot open the null device");
        CloseHandle(out_write);
        return false;
    }

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = null_dev;
    si.StartupInfo.hStdOutput = out_write;
    HANDLE err_write = nullptr;
    if (mode == Output::SeparateError) {
        // A plain pipe, large enough for what a client says on failure.
        if (!CreatePipe(&impl_->err_read, &err_write, &inherit, 64 * 1024)) {
            *error = last_error("cannot create pipe");
            CloseHandle(out_write);
            CloseHandle(null_dev);
            return false;
        }
        SetHandleInformation(impl_->err_read, HANDLE_FLAG_INHERIT, 0);
    }
    si.StartupInfo.hStdError = mode == Output::Merged ? out_write
                               : err_write            ? err_write
                                                      : null_dev;

    const QString native = QDir::toNativeSeparators(QFileInfo(program).absoluteFilePath());
    std::wstring application = native.toStdWString();
    std::wstring cmd = command_line(native, args).toStdWString();
    // Suspended until it is in its jobs, so that nothing it starts escapes them. A console
    // program without a console gets none from the system, nor a console host with it.
    const DWORD flags = (console == Console::None ? DETACHED_PROCESS : CREATE_NO_WINDOW) |
                        CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT;
    QString untied;
    HANDLE job = kill_on_close_job(&untied);
    int plan = job ? first_plan.load() : Untied;
    PROCESS_INFORMATION pi{};
    std::vector<HANDLE> inherited = {null_dev, out_write};
    if (err_write)
        inherited.push_back(err_write);
    QString why;
    bool ok = true;
    for (; ok; ++plan) {
        const DWORD breakaway = plan == Breakaway ? CREATE_BREAKAWAY_FROM_JOB : 0;
        QString unused;
        const std::vector<HANDLE> jobs = plan == Untied
                                             ? std::vector<HANDLE>()
                                             : plan_jobs(static_cast<JobPlan>(plan), job, &unused);
        bool in_jobs = false;
        if (!create_child(application, cmd, flags | breakaway, si, inherited, jobs, &pi, &in_jobs,
                          &why)) {
            if (plan == Breakaway) {
                untied = last_error("cannot leave the job the dashboard runs in");
                continue;
            }
            ok = false;
            break;
        }
        if (plan == Untied)
            break;
        const QString refused =
            in_jobs ? QString() : join_jobs(static_cast<JobPlan>(plan), pi.hProcess, job);
        if (refused.isEmpty()) {
            untied.clear();
            break;
        }
        untied = refused;
        // It never ran: nothing of it is lost.
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, kill_wait_ms);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        pi = PROCESS_INFORMATION{};
    }
    CloseHandle(out_write);
    CloseHandle(null_dev);
    if (err_write)
        CloseHandle(err_write);
    for (int seen = first_plan; ok && job && plan > seen;)
        first_plan.compare_exchange_weak(seen, plan);
    if (ok && plan == Untied && job) {
        CloseHandle(job);
        job = nullptr;
    }
    if (ok && ResumeThread(pi.hThread) == static_cast<DWORD>(-1)) {
        why = last_error("cannot start");
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, kill_wait_ms);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        ok = false;
    }
    if (!ok) {
        if (job)
            CloseHandle(job);
        *error = why;
        return false;
    }
    CloseHandle(pi.hThread);
    impl_->reader = std::move(reader);
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->process = pi.hProcess;
    impl_->job = job;
    impl_->pid = pi.dwProcessId;
    impl_->lifetime_warning = untied;
    return true;
}

QString ChildProcess::lifetime_warning() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->lifetime_warning;
}

long long ChildProcess::read(char* buffer, long long size, int timeout_ms, QString* error) {
    if (_take_read_fault(error))
        return ReadFailed;
    if (!impl_->reader) {
        *error = QStringLiteral("read: no child");
        return ReadFailed;
    }
    return impl_->reader->read(buffer, size, timeout_ms, impl_->handle(), error);
}

QByteArray ChildProcess::error_output(int max) {
    QByteArray bytes;
    char buffer[4096];
    DWORD ready = 0;
    while (impl_->err_read && bytes.size() < max &&
           PeekNamedPipe(impl_->err_read, nullptr, 0, nullptr, &ready, nullptr) && ready > 0) {
        DWORD n = 0;
        const DWORD want =
            std::min<DWORD>({ready, DWORD(sizeof buffer), DWORD(max - bytes.size())});
        if (!ReadFile(impl_->err_read, buffer, want, &n, nullptr) || n == 0)
            break;
        bytes.append(buffer, static_cast<int>(n));
    }
    return bytes;
}

// The platform's terminate request: the child ends at once, with exit status 1. A child that
// has ended already is left alone, so its own status stays.
bool ChildProcess::terminate() {
    const HANDLE h = impl_->handle();
    if (!h || WaitForSingleObject(h, 0) == WAIT_OBJECT_0)
        return false;
    return TerminateProcess(h, 1) != 0;
}

// The whole job: a kill leaves nothing of the run behind.
bool ChildProcess::kill() {
    HANDLE h;
    HANDLE job;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        h = impl_->process;
        job = impl_->job;
    }
    if (!h)
        return false;
    const bool running = WaitForSingleObject(h, 0) != WAIT_OBJECT_0;
    const bool done =
        job ? TerminateJobObject(job, 1) != 0 : running && TerminateProcess(h, 1) != 0;
    if (job && done)
        impl_->reader->writers_killed();
    return running && done;
}

// As on Linux, a negative time waits not at all.
bool ChildProcess::wait_for_exit(int timeout_ms) {
    const HANDLE h = impl_->handle();
    return h &&
           WaitForSingleObject(h, static_cast<DWORD>(std::max(0, timeout_ms))) == WAIT_OBJECT_0;
}

// What the child started goes with it, as its process group does on Linux.
void ChildProcess::end_group(int grace_ms) {
    HANDLE job;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (!impl_->job || impl_->group_ended ||
            WaitForSingleObject(impl_->process, 0) != WAIT_OBJECT_0)
            return;
        impl_->group_ended = true;
        job = impl_->job;
    }
    if (end_job(job, static_cast<DWORD>(std::max(0, grace_ms))))
        impl_->reader->writers_killed();
}

// The job already holds the child and all it starts.
void ChildProcess::hand_to_guard(int) {}

bool ChildProcess::has_exited() {
    if (impl_->reader && impl_->reader->take_alive_hint())
        return false;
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
