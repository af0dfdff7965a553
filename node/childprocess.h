#pragma once

#include <QString>
#include <QStringList>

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
    enum ReadResult : long long { EndOfStream = 0, ReadFailed = -1, TimedOut = -2 };

    ChildProcess();
    ~ChildProcess(); // kills and reaps a child still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts program with args, input from the null device, no console window, in a process
    // group of its own. The child gets its three standard handles and no other handle of this
    // process (on Linux: no descriptor opened close-on-exec, as every one here is). It does not
    // outlive its starter: on Linux it is terminated when the thread that started it ends, so
    // start it from a long-lived thread; on Windows the dashboard's job holds the child and its
    // children and kills them when this process ends, however it ends.
    bool start(const QString& program, const QStringList& args, Output mode, QString* error);
    // After a successful start: empty, or why the child is not tied to this process and could
    // outlive it (the child runs all the same).
    QString lifetime_warning() const;

    // Blocks at most timeout_ms for output; returns the byte count or a ReadResult.
    long long read(char* buffer, long long size, int timeout_ms, QString* error);

    // The platform's terminate request: SIGTERM on Linux; on Windows the child ends at once
    // with status 1. Both reach the child alone; when it is reaped, whatever is left of its
    // group gets the terminate signal. False when there is no child left to end.
    bool terminate();
    bool kill();
    // True once the child has ended and been reaped.
    bool wait_for_exit(int timeout_ms);
    bool has_exited();
    // Once the child has been reaped: waits at most grace_ms for what is left of its group to
    // end on that signal, then kills it. Does nothing before the reap, or the second time.
    void end_group(int grace_ms);
    // The exit status once reaped; a child ended by a signal counts as 128 + the signal.
    int exit_code();
    long long pid() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};
