#include "ui/disposer.h"

#include "base/namedthread.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// glibc keeps what the process frees, much of it in pieces its next large allocations do not
// reuse: at 10^5 peers some 5 MB a list. Handed back here, it costs the GUI thread nothing.
// Windows' heap gives large freed blocks back by itself.
void give_back_freed_memory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

// thread_ is the last member declared, so the mutex, queue and flag that run() uses exist before
// the thread starts.
Disposer::Disposer(QObject* parent)
    : QObject(parent), thread_(start_named_thread(QStringLiteral("Disposer"), [this] { run(); })) {}

Disposer::~Disposer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    join_named_thread(thread_);
}

void Disposer::hand_over(std::unique_ptr<Item> item) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(item));
    }
    wake_.notify_one();
}

void Disposer::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return;
        std::unique_ptr<Item> item = std::move(queue_.front());
        queue_.pop_front();
        const bool last = queue_.empty();
        // Destroyed without the lock, so that handing over never waits for a destruction.
        lock.unlock();
        item.reset();
        if (last)
            give_back_freed_memory();
        lock.lock();
    }
}
