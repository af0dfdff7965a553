#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// Raised once, when the supervisor goes away: every sleep and client call of its threads
// ends at once instead of running out.
class Shutdown {
public:
    void raise() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            raised_ = true;
        }
        cv_.notify_all();
    }

    bool raised() const { return raised_; }
    const std::atomic<bool>& flag() const { return raised_; }

    // False when the wait was cut short.
    bool sleep(int ms) const {
        std::unique_lock<std::mutex> lock(mutex_);
        return !cv_.wait_for(lock, std::chrono::milliseconds(ms),
                             [this] { return raised_.load(); });
    }

private:
    std::atomic<bool> raised_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
};
