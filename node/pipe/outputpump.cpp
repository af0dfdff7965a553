#include "pipe/outputpump.h"

#include "base/namedthread.h"
#include "base/shutdown.h"
#include "process/childprocess.h"

namespace {

// Enough to keep reading while the reader works through one chunk, and to hold about what
// the pipe itself holds.
constexpr std::size_t chunk_count = 4;
constexpr int read_slice_ms = 100;
// Once the daemon has ended, what it wrote is already in the pipe; anything after this comes
// from a child of its own that still holds the pipe.
constexpr auto drain_after_exit = std::chrono::milliseconds(200);

} // namespace

OutputPump::OutputPump(ChildProcess& process, const Shutdown& shutdown)
    : process_(process), shutdown_(shutdown), chunks_(chunk_count, std::vector<char>(chunk_size)),
      sizes_(chunk_count, 0) {}

OutputPump::~OutputPump() {
    stop();
}

void OutputPump::start() {
    thread_ = start_named_thread(QStringLiteral("LogPipe"), [this] { _run(); });
}

bool OutputPump::next(const char** data, std::size_t* size) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (holding_) {
        holding_ = false;
        taken_ = (taken_ + 1) % chunk_count;
        --full_;
        changed_.notify_all();
    }
    changed_.wait(lock, [this] { return full_ > 0 || ended_; });
    if (full_ == 0)
        return false;
    holding_ = true;
    *data = chunks_[taken_].data();
    *size = sizes_[taken_];
    return true;
}

void OutputPump::stop() {
    if (thread_ == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    join_named_thread(thread_);
}

void OutputPump::_run() {
    try {
        for (;;) {
            std::size_t at = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return full_ < chunk_count || stopping_; });
                if (stopping_)
                    return;
                at = (taken_ + full_) % chunk_count;
            }
            // The chunk at is free: the reader takes only full ones.
            std::size_t size = 0;
            if (!_read_one(chunks_[at], &size)) {
                if (failed_)
                    _drain(chunks_[at]);
                return;
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stopping_)
                    return;
                sizes_[at] = size;
                ++full_;
            }
            changed_.notify_all();
            // A pipe kept full never times out, so the daemon's end is looked for here too.
            if (!daemon_ended_ && process_.has_exited()) {
                daemon_ended_ = true;
                drain_end_ = std::chrono::steady_clock::now() + drain_after_exit;
            }
            if (daemon_ended_ && std::chrono::steady_clock::now() >= drain_end_) {
                _end(false, QString());
                return;
            }
        }
    } catch (const std::exception& e) {
        _end(true, QString::fromLocal8Bit(e.what()));
    }
}

// Reads into chunk until some output comes; false once the output has ended, after telling
// the reader how.
bool OutputPump::_read_one(std::vector<char>& chunk, std::size_t* size) {
    QString error;
    for (;;) {
        const long long n = process_.read(chunk.data(), static_cast<long long>(chunk.size()),
                                          read_slice_ms, &error);
        if (n == ChildProcess::TimedOut) {
            // A daemon that has ended has nothing left in the pipe, even if a child of its
            // own still holds the pipe open. The reader giving up ends the wait too.
            bool stopping = false;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                stopping = stopping_;
            }
            if (stopping || shutdown_.raised() || process_.has_exited()) {
                _end(false, QString());
                return false;
            }
            continue;
        }
        if (n == ChildProcess::ReadFailed) {
            _end(true, error);
            return false;
        }
        if (n == ChildProcess::EndOfStream) {
            _end(false, QString());
            return false;
        }
        *size = static_cast<std::size_t>(n);
        return true;
    }
}

// After a failed read the node is asked to stop, and a node blocked on a full pipe could never
// shut down: what it still writes is read and dropped until the output ends or the reader
// gives up. A read that fails again ends it, since it would only fail on.
void OutputPump::_drain(std::vector<char>& scratch) {
    QString error;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_)
                return;
        }
        if (shutdown_.raised())
            return;
        const long long n = process_.read(scratch.data(), static_cast<long long>(scratch.size()),
                                          read_slice_ms, &error);
        if (n == ChildProcess::ReadFailed || n == ChildProcess::EndOfStream)
            return;
    }
}

void OutputPump::_end(bool failed, const QString& error) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failed_ = failed;
        error_ = error;
        ended_ = true;
    }
    changed_.notify_all();
}
