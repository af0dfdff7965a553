/*
 * Deals numbered pieces of the line range out to worker threads by remainder: with 3 threads,
 * worker 1 formats pieces 1, 4, 7 and so on. next() visits the workers in the same rotation and
 * each queue is first in, first out, so the order is right without sorting. A worker's lock guards
 * its queue, spare buffers and stop flag, and its one condition variable signals both room in the
 * queue and a piece to fetch.
 */
#include "floodformatter.h"

#include "floodline.h"

#include <algorithm>

namespace {
const size_t ready_depth = 2;
} // namespace

FloodFormatter::FloodFormatter(qint64 first, qint64 last, qint64 piece_lines, int threads)
    : first_(first), last_(last), piece_lines_(piece_lines),
      pieces_(last < first ? 0 : (last - first) / piece_lines + 1) {
    for (int i = 0; i < threads; ++i)
        workers_.push_back(std::make_unique<Worker>());
    // Started only when the list is complete, because work() reads its size and the list must not
    // grow under a running thread.
    for (int i = 0; i < threads; ++i)
        workers_[i]->thread = std::thread([this, i] { work(*workers_[i], i); });
}

FloodFormatter::~FloodFormatter() {
    // All workers are told to stop before the first join, so they wind down side by side; one that
    // is formatting finishes its piece first.
    for (auto& worker : workers_) {
        {
            const std::lock_guard<std::mutex> hold(worker->lock);
            worker->stop = true;
        }
        worker->changed.notify_all();
    }
    for (auto& worker : workers_)
        worker->thread.join();
}

const std::vector<char>& FloodFormatter::next() {
    if (next_piece_ >= pieces_) {
        current_.clear();
        return current_;
    }
    Worker& worker = *workers_[next_piece_ % static_cast<qint64>(workers_.size())];
    {
        std::unique_lock<std::mutex> hold(worker.lock);
        worker.changed.wait(hold, [&] { return !worker.ready.empty(); });
        if (current_.capacity() > 0)
            worker.spare.push_back(std::move(current_));
        current_ = std::move(worker.ready.front());
        worker.ready.pop_front();
    }
    worker.changed.notify_all();
    ++next_piece_;
    return current_;
}

void FloodFormatter::work(Worker& worker, qint64 first_piece) {
    const auto step = static_cast<qint64>(workers_.size());
    for (qint64 piece = first_piece; piece < pieces_; piece += step) {
        std::vector<char> bytes;
        {
            std::unique_lock<std::mutex> hold(worker.lock);
            worker.changed.wait(hold,
                                [&] { return worker.stop || worker.ready.size() < ready_depth; });
            if (worker.stop)
                return;
            if (!worker.spare.empty()) {
                bytes = std::move(worker.spare.back());
                worker.spare.pop_back();
            }
        }
        const qint64 from = first_ + piece * piece_lines_;
        const qint64 to = std::min(last_, from + piece_lines_ - 1);
        // Sized for the longest possible lines, then cut to what was written.
        bytes.resize(static_cast<size_t>((to - from + 1) * FloodLine::max_size));
        size_t size = 0;
        for (qint64 height = from; height <= to; ++height)
            size += static_cast<size_t>(FloodLine::write(height, last_, bytes.data() + size));
        bytes.resize(size);
        {
            const std::lock_guard<std::mutex> hold(worker.lock);
            worker.ready.push_back(std::move(bytes));
        }
        worker.changed.notify_all();
    }
}
