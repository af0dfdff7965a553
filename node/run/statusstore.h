#pragma once

#include "base/nodetypes.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

// The supervisor's status and which launch is current, behind one lock. The reader writes
// what the log says, the poller what the node answers for its own launch only, and the GUI
// thread switches launches; so no late answer of an earlier launch lands on a later one.
class StatusStore {
public:
    StatusSnapshot snapshot() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return status_;
    }

    // change(fn) calls fn(StatusSnapshot&) under the lock, which it takes at its first change
    // and holds until it goes: the many lines of one read of the daemon's pipe take it once.
    // Keep one no longer than the handling of one read.
    class Writer {
    public:
        explicit Writer(StatusStore& store) : store_(store), lock_(store.mutex_, std::defer_lock) {}
        template <class Change> void change(Change fn) {
            if (!lock_.owns_lock())
                lock_.lock();
            fn(store_.status_);
        }

    private:
        StatusStore& store_;
        std::unique_lock<std::mutex> lock_;
    };

    // The same for a launch's own answer: nothing happens unless that launch is current.
    // Returns the status as it then stands.
    template <class Change>
    std::optional<StatusSnapshot> change_if_current(uint64_t run, Change fn) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (run != current_)
            return std::nullopt;
        fn(status_);
        return status_;
    }

    void begin_run(uint64_t run) {
        std::lock_guard<std::mutex> lock(mutex_);
        current_ = run;
        running_ = true;
    }
    // A stop request: running ends whichever launch is current.
    void stop_running() {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
    }
    // An exit report: only the current launch's end stops the running.
    void end_run(uint64_t run) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (run == current_)
            running_ = false;
    }

    bool running() const { return running_; }
    bool is_current(uint64_t run) const { return run == current_; }

private:
    mutable std::mutex mutex_;
    StatusSnapshot status_;
    std::atomic<uint64_t> current_{0};
    std::atomic<bool> running_{false};
};
