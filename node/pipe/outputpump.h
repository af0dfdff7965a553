#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

class ChildProcess;
class QThread;
class Shutdown;

// Reads the daemon's pipe on a thread of its own, "LogPipe", a few large chunks ahead of the
// reader that cuts and classifies them: under a flood the kernel's copy out of the pipe and
// the reader's work then overlap. It reads until the output ends, the read fails, the
// supervisor shuts down, or the daemon has ended and only a child of its own
// still holds the pipe; the reader takes every chunk read before that end.
class OutputPump {
public:
    static constexpr std::size_t chunk_size = 256 * 1024;

    OutputPump(ChildProcess& process, const Shutdown& shutdown);
    // Stops and joins the thread if the reader has not.
    ~OutputPump();
    OutputPump(const OutputPump&) = delete;
    OutputPump& operator=(const OutputPump&) = delete;

    void start();
    // The next chunk, in order, once there is one; false once the output has ended and every
    // chunk has been taken. The chunk stays as it is until the next call.
    bool next(const char** data, std::size_t* size);
    // Ends the thread, at once or after its read in progress (at most one read slice), and
    // joins it. Chunks not taken are dropped. After a failed read the thread drains the pipe
    // until this, so that the node can be stopped first.
    void stop();
    // How the output ended, once next() has returned false.
    bool failed() const { return failed_; }
    QString error() const { return error_; }

private:
    void _run();
    bool _read_one(std::vector<char>& chunk, std::size_t* size);
    void _drain(std::vector<char>& scratch);
    void _end(bool failed, const QString& error);

    ChildProcess& process_;
    const Shutdown& shutdown_;
    QThread* thread_ = nullptr;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::vector<char>> chunks_; // a ring: the reader's, the full ones, then free
    std::vector<std::size_t> sizes_;
    std::size_t taken_ = 0; // the chunk the reader holds, or the next it takes
    std::size_t full_ = 0;  // full chunks from taken_ on, the held one among them
    bool holding_ = false;  // the reader holds chunk taken_
    bool ended_ = false;    // nothing more will be read
    bool stopping_ = false; // the reader gave up
    bool failed_ = false;   // set before ended_, read after it
    QString error_;

    // The pump thread's own.
    bool daemon_ended_ = false;
    std::chrono::steady_clock::time_point drain_end_;
};
