#include "process/childprocess.h"

#include "common/windowsargument.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// How long a killed child, or what is left of its job, may take to be gone. Killing is
// immediate; this bounds waiting on a system that does not carry it out.
constexpr DWORD kill_wait_ms = 2000;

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

// A job whose processes the system kills once its last handle closes, as this process's
// handles do when it ends, whatever ends it.
HANDLE kill_on_close_job(QString* error) {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) {
        *error = last_error("cannot create a job");
        return nullptr;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info)) {
        *error = last_error("cannot set up a job");
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

// The dashboard's own job, which every run's job is nested in where Windows allows it.
// Set up once; when it can't be, the reason is kept.
struct DashboardJob {
    HANDLE job = nullptr;
    QString error;

    DashboardJob() { job = kill_on_close_job(&error); }

    static DashboardJob& instance() {
        static DashboardJob j;
        return j;
    }
};

// Ways of putting a new child into its run's job, the first that works on this system is
// used from then on. A child belongs to a job from birth; Windows before 8 allows no
// nesting, and a job that the dashboard itself was started in may forbid it.
enum JobPlan : int {
    Nested,      // in the dashboard's job, and in the run's job nested inside it
    RunJobAlone, // in the run's job only, which ends it just as well when the dashboard ends
    Breakaway,   // out of the job the dashboard was started in, into the run's job
    Untied,      // in no job of ours: it could outlive the dashboard
};
std::atomic<int> first_plan{Nested};

QString join_jobs(JobPlan plan, HANDLE process, HANDLE run_job) {
    if (plan == Nested) {
        const DashboardJob& d = DashboardJob::instance();
        if (!d.job)
            return d.error;
        if (!AssignProcessToJobObject(d.job, process))
            return last_error("cannot add it to a kill-on-close job");
    }
    if (!AssignProcessToJobObject(run_job, process))
        return last_error("cannot add it to a kill-on-close job");
    return QString();
}

// Whether the job still holds a process that has not ended.
bool job_busy(HANDLE job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
    return QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info,
                                     nullptr) &&
           info.ActiveProcesses > 0;
}

// Kills everything in the job and waits at most wait_ms for it to be gone; false when the
// kill failed.
bool end_job(HANDLE job, DWORD wait_ms) {
    if (!TerminateJobObject(job, 1))
        return false;
    const ULONGLONG deadline = GetTickCount64() + wait_ms;
    while (job_busy(job) && GetTickCount64() < deadline)
        Sleep(2);
    return true;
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

// The child's output pipe: the child writes as to any pipe, and this end is read overlapped,
// so a reader sleeps in the system until bytes come, the writers are gone or its time is up.
// (CreatePipe's pipes can't be read overlapped.) One instance under a name nobody can guess,
// which this process opens at once: a stranger who got there first would make that fail.
bool create_pipe(HANDLE* read_end, HANDLE* write_end, SECURITY_ATTRIBUTES* inherit,
                 QString* error) {
    static std::atomic<unsigned> serial{0};
    const std::wstring name =
        QStringLiteral("\\\\.\\pipe\\quarnel-node-%1-%2-%3")
            .arg(GetCurrentProcessId())
            .arg(++serial)
            .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))
            .toStdWString();
    *read_end = CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 1 << 20,
        0, nullptr);
    if (*read_end == INVALID_HANDLE_VALUE) {
        *read_end = nullptr;
        *error = last_error("cannot create pipe");
        return false;
    }
    *write_end = CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, inherit,
                             OPEN_EXISTING, SECURITY_SQOS_PRESENT | SECURITY_ANONYMOUS, nullptr);
    if (*write_end == INVALID_HANDLE_VALUE) {
        *write_end = nullptr;
        *error = last_error("cannot create pipe");
        CloseHandle(*read_end);
        *read_end = nullptr;
        return false;
    }
    return true;
}

// Reads the pipe with one overlapped read at a time into a buffer of its own: a read that
// outlives its caller's time goes on, and its bytes go to the next caller.
class PipeReader {
public:
    explicit PipeReader(HANDLE pipe)
        : pipe_(pipe), event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~PipeReader() {
        CloseHandle(pipe_);
        if (event_)
            CloseHandle(event_);
    }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    // Waits on the child too: a timed-out read then knows the child was still running as it
    // ended, and the same thread's has_exited() right after it need not ask the system again
    // (under wine each such question is a round trip to its server).
    long long read(char* buffer, long long size, int timeout_ms, HANDLE child, QString* error) {
        alive_hint_ = false;
        if (taken_ < filled_)
            return hand_over(buffer, size);
        if (!event_) {
            *error = QStringLiteral("read: no event to wait on");
            return ChildProcess::ReadFailed;
        }
        const ULONGLONG deadline =
            GetTickCount64() + static_cast<ULONGLONG>(std::max(0, timeout_ms));
        for (;;) {
            if (!pending_) {
                const long long begun = begin(size, error);
                if (begun != 0)
                    return begun;
            }
            const ULONGLONG now = GetTickCount64();
            const DWORD wait = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
            const HANDLE handles[2] = {event_, child};
            const DWORD count = child && !child_ended_ ? 2 : 1;
            const DWORD woke = WaitForMultipleObjects(count, handles, FALSE, wait);
            if (woke == WAIT_OBJECT_0 + 1) {
                // Its last output is in the pipe already; a child of its own may still write.
                child_ended_ = true;
                continue;
            }
            if (woke == WAIT_TIMEOUT) {
                // Wine leaves a read waiting on a pipe whose writers a job's kill ended,
                // while the pipe itself tells it is broken.
                if (writers_killed_ && broken() && cancel())
                    return ChildProcess::EndOfStream;
                if (count == 2) {
                    reading_thread_ = GetCurrentThreadId();
                    alive_hint_ = true;
                }
                return ChildProcess::TimedOut;
            }
            if (woke != WAIT_OBJECT_0) {
                *error = last_error("read");
                return ChildProcess::ReadFailed;
            }
            DWORD n = 0;
            const bool ok = GetOverlappedResult(pipe_, &overlapped_, &n, FALSE) != 0;
            pending_ = false;
            if (!ok)
                return failure(error);
            // A writer's empty write completes a read with nothing: read on.
            if (n > 0) {
                filled_ = n;
                taken_ = 0;
                return hand_over(buffer, size);
            }
        }
    }

    // True once, on the reading thread, right after a read that timed out while the child
    // ran on.
    bool take_alive_hint() {
        if (!alive_hint_ || reading_thread_ != GetCurrentThreadId())
            return false;
        alive_hint_ = false;
        return true;
    }

    // Any thread: what writes into the pipe has been killed.
    void writers_killed() { writers_killed_ = true; }

    // Ends a read still under way; false when it did not end in time and its buffer must
    // stay, as the system may still write into it.
    bool cancel() {
        if (!pending_)
            return true;
        CancelIoEx(pipe_, &overlapped_);
        if (WaitForSingleObject(event_, kill_wait_ms) != WAIT_OBJECT_0)
            return false;
        pending_ = false;
        return true;
    }

private:
    // 0 once a read is under way, else what read returns.
    long long begin(long long size, QString* error) {
        const size_t want = static_cast<size_t>(std::clamp<long long>(size, 1, 1 << 20));
        if (data_.size() < want)
            data_.resize(want);
        overlapped_ = OVERLAPPED{};
        overlapped_.hEvent = event_;
        // Done at once or not, the event tells when.
        if (!ReadFile(pipe_, data_.data(), static_cast<DWORD>(data_.size()), nullptr,
                      &overlapped_) &&
            GetLastError() != ERROR_IO_PENDING)
            return failure(error);
        pending_ = true;
        return 0;
    }

    bool broken() {
        DWORD available = 0;
        return !PeekNamedPipe(pipe_, nullptr, 0, nullptr, &available, nullptr) &&
               GetLastError() == ERROR_BROKEN_PIPE;
    }

    long long failure(QString* error) {
        if (GetLastError() == ERROR_BROKEN_PIPE)
            return ChildProcess::EndOfStream;
        *error = last_error("read");
        return ChildProcess::ReadFailed;
    }

    long long hand_over(char* buffer, long long size) {
        const DWORD n = static_cast<DWORD>(std::min<long long>(size, filled_ - taken_));
        std::copy_n(data_.data() + taken_, n, buffer);
        taken_ += n;
        return n;
    }

    const HANDLE pipe_;
    const HANDLE event_;
    std::atomic<bool> writers_killed_{false};
    bool child_ended_ = false;
    // Read by any thread's has_exited(), used only by the one that read.
    std::atomic<bool> alive_hint_{false};
    std::atomic<DWORD> reading_thread_{0};
    OVERLAPPED overlapped_{};
    bool pending_ = false;
    std::vector<char> data_;
    DWORD filled_ = 0;
    DWORD taken_ = 0;
};

} // namespace

struct ChildProcess::Impl {
    std::mutex mutex; // guards every field below but reader
    HANDLE process = nullptr;
    HANDLE job = nullptr; // the run's own job: the child and whatever it starts
    DWORD pid = 0;
    bool group_ended = false;
    QString lifetime_warning;
    std::unique_ptr<PipeReader> reader; // used only by the reading thread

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
    si.StartupInfo.hStdError = mode == Output::Merged ? out_write : null_dev;

    const QString native = QDir::toNativeSeparators(QFileInfo(program).absoluteFilePath());
    std::wstring application = native.toStdWString();
    std::wstring cmd = command_line(native, args).toStdWString();
    // Suspended until it is in its job, so that nothing it starts escapes the job. A console
    // program without a console gets none from the system, nor a console host with it.
    const DWORD flags = (console == Console::None ? DETACHED_PROCESS : CREATE_NO_WINDOW) |
                        CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT;
    QString untied;
    HANDLE job = kill_on_close_job(&untied);
    int plan = job ? first_plan.load() : Untied;
    PROCESS_INFORMATION pi{};
    HandleList inherited;
    QString why;
    bool ok = inherited.set({null_dev, out_write}, &why);
    if (ok)
        si.lpAttributeList = inherited.get();
    for (; ok; ++plan) {
        const DWORD breakaway = plan == Breakaway ? CREATE_BREAKAWAY_FROM_JOB : 0;
        if (!CreateProcessW(application.c_str(), &cmd[0], nullptr, nullptr, TRUE, flags | breakaway,
                            nullptr, nullptr, &si.StartupInfo, &pi)) {
            if (plan == Breakaway) {
                untied = last_error("cannot leave the job the dashboard runs in");
                continue;
            }
            ok = false;
            why = last_error("cannot start");
            break;
        }
        if (plan == Untied)
            break;
        const QString refused = join_jobs(static_cast<JobPlan>(plan), pi.hProcess, job);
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
    if (!impl_->reader) {
        *error = QStringLiteral("read: no child");
        return ReadFailed;
    }
    return impl_->reader->read(buffer, size, timeout_ms, impl_->handle(), error);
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
