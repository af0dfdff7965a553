#pragma once

// The child's output pipe and its reader. Windows only.
#include <QString>

#include <atomic>
#include <vector>
#include <windows.h>

// The child's output pipe: the child writes as to any pipe, and this end is read overlapped,
// so a reader sleeps in the system until bytes come, the writers are gone or its time is up.
// (CreatePipe's pipes can't be read overlapped.) One instance under a name nobody can guess,
// which this process opens at once: a stranger who got there first would make that fail.
bool create_pipe(HANDLE* read_end, HANDLE* write_end, SECURITY_ATTRIBUTES* inherit, QString* error);

// Reads the pipe with one overlapped read at a time into a buffer of its own: a read that
// outlives its caller's time goes on, and its bytes go to the next caller.
class PipeReader {
public:
    explicit PipeReader(HANDLE pipe);
    ~PipeReader();
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    // A ChildProcess::read answer. Waits on the child too: a timed-out read then knows the
    // child was still running as it ended, and the same thread's has_exited() right after it
    // need not ask the system again (under wine each such question is a round trip to its
    // server).
    long long read(char* buffer, long long size, int timeout_ms, HANDLE child, QString* error);

    // True once, on the reading thread, right after a read that timed out while the child
    // ran on.
    bool take_alive_hint();

    // Any thread: what writes into the pipe has been killed.
    void writers_killed() { writers_killed_ = true; }

    // Ends a read still under way; false when it did not end in time and its buffer must
    // stay, as the system may still write into it.
    bool cancel();

private:
    // 0 once a read is under way, else what read returns.
    long long begin_read(long long size, QString* error);
    bool broken();
    long long failure(QString* error);
    long long hand_over(char* buffer, long long size);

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
