#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

// A child process with its output on one pipe, safe to drive from several threads:
// one thread reads, any thread may terminate, kill or wait. Reaping happens exactly once,
// under a lock, so a signal never reaches a recycled process id.
class ChildProcess {
public:
    enum class Output {
        Merged,     // standard output and standard error on the pipe
        StdoutOnly, // standard error to the null device
    };
    // Windows only; elsewhere there are no consoles to choose from.
    enum class Console {
        Hidden, // a console of its own, never shown, that what the child starts shares
        None,   // no console at all, so no console host runs: for a program that starts none
    };
    enum ReadResult : long long { EndOfStream = 0, ReadFailed = -1, TimedOut = -2 };

    ChildProcess();
    ~ChildProcess(); // kills and reaps a child still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts program with args, input from the null device, no console window, in a process
    // group of its own (on Windows a job of its own, nested in the dashboard's kill-on-close
    // job). The child gets its three standard handles and no other handle of this process (on
    // Linux: no descriptor opened close-on-exec, as every one here is). It does not outlive its
    // starter: on Linux it is terminated when the thread that started it ends, so start it from
    // a long-lived thread; on Windows the jobs end the child and its children when this process
    // ends, however it ends.
    bool start(const QString& program, const QStringList& args, Output mode, QString* error,
               Console console = Console::Hidden);
    // Before start, on Linux: start the child through the node guard when one runs, so that
    // it and all it starts, detached or not, never outlive this process: should this process
    // die, the child gets the terminate request, and after shutdown_limit_ms all of it is
    // killed. A guarded child has not exited while a process of its own that detached itself
    // runs on; that one then gets the terminate request, and its status is the exit status.
    // Does nothing on Windows, where the job holds every child.
    void hand_to_guard(int shutdown_limit_ms);
    // After a successful start: empty, or why the child is not tied to this process and could
    // outlive it (the child runs all the same).
    QString lifetime_warning() const;

    // Blocks at most timeout_ms for output, and returns as soon as any comes: the byte count or
    // a ReadResult. One thread reads.
    long long read(char* buffer, long long size, int timeout_ms, QString* error);
    // For tests, from any thread: the next read fails, with the error "injected fault".
    void fail_next_read() { read_fault_ = true; }

    // The platform's terminate request: SIGTERM on Linux; on Windows the child ends at once
    // with status 1. Both reach the child alone; when it is reaped, whatever is left of its
    // group gets the terminate signal. False when there is no child left to end.
    bool terminate();
    // On Linux the child alone; on Windows its whole job, what it started included.
    bool kill();
    // True once the child has ended and been reaped.
    bool wait_for_exit(int timeout_ms);
    bool has_exited();
    // Once the child has been reaped: waits at most grace_ms for what is left of its group to
    // end on that signal, then kills it. Windows has no such signal: there what is left of the
    // job is killed at once, and grace_ms bounds the wait for it to be gone. Does nothing
    // before the reap, or the second time.
    void end_group(int grace_ms);
    // The exit status once reaped; a child ended by a signal counts as 128 + the signal.
    int exit_code();
    long long pid() const;

    struct Impl;

private:
    // True once after fail_next_read, with error set: read's first question.
    bool _take_read_fault(QString* error) {
        if (!read_fault_.exchange(false))
            return false;
        *error = QStringLiteral("injected fault");
        return true;
    }

    std::unique_ptr<Impl> impl_;
    std::atomic<bool> read_fault_{false};
};
