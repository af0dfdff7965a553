#include "process/pipereader.h"

#include "process/childprocess.h"
#include "process/windowserror.h"

#include <QRandomGenerator>

#include <algorithm>
#include <string>

namespace {

// A cancelled read ends at once; this bounds waiting on a system that does not carry it out.
constexpr DWORD cancel_wait_ms = 2000;

} // namespace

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

PipeReader::PipeReader(HANDLE pipe)
    : pipe_(pipe), event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

PipeReader::~PipeReader() {
    CloseHandle(pipe_);
    if (event_)
        CloseHandle(event_);
}

long long PipeReader::read(char* buffer, long long size, int timeout_ms, HANDLE child,
                           QString* error) {
    alive_hint_ = false;
    if (taken_ < filled_)
        return hand_over(buffer, size);
    if (!event_) {
        *error = QStringLiteral("read: no event to wait on");
        return ChildProcess::ReadFailed;
    }
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(std::max(0, timeout_ms));
    for (;;) {
        if (!pending_) {
            const long long begun = begin_read(size, error);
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

bool PipeReader::take_alive_hint() {
    if (!alive_hint_ || reading_thread_ != GetCurrentThreadId())
        return false;
    alive_hint_ = false;
    return true;
}

bool PipeReader::cancel() {
    if (!pending_)
        return true;
    CancelIoEx(pipe_, &overlapped_);
    if (WaitForSingleObject(event_, cancel_wait_ms) != WAIT_OBJECT_0)
        return false;
    pending_ = false;
    return true;
}

long long PipeReader::begin_read(long long size, QString* error) {
    const size_t want = static_cast<size_t>(std::clamp<long long>(size, 1, 1 << 20));
    if (data_.size() < want)
        data_.resize(want);
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = event_;
    // Done at once or not, the event tells when.
    if (!ReadFile(pipe_, data_.data(), static_cast<DWORD>(data_.size()), nullptr, &overlapped_) &&
        GetLastError() != ERROR_IO_PENDING)
        return failure(error);
    pending_ = true;
    return 0;
}

bool PipeReader::broken() {
    DWORD available = 0;
    return !PeekNamedPipe(pipe_, nullptr, 0, nullptr, &available, nullptr) &&
           GetLastError() == ERROR_BROKEN_PIPE;
}

long long PipeReader::failure(QString* error) {
    if (GetLastError() == ERROR_BROKEN_PIPE)
        return ChildProcess::EndOfStream;
    *error = last_error("read");
    return ChildProcess::ReadFailed;
}

long long PipeReader::hand_over(char* buffer, long long size) {
    const DWORD n = static_cast<DWORD>(std::min<long long>(size, filled_ - taken_));
    std::copy_n(data_.data() + taken_, n, buffer);
    taken_ += n;
    return n;
}
