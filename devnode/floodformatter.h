#pragma once

#include <QtGlobal>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Formats the flood's lines ahead of the writer, piece by piece, on a few threads of its own:
// a line costs about as much to format as a reader spends on it, so one thread formatting
// and writing would set the pace instead of the pipe. Pieces come out in height order;
// the threads are joined when the object goes.
class FloodFormatter {
public:
    FloodFormatter(qint64 first, qint64 last, qint64 piece_lines, int threads);
    ~FloodFormatter();
    FloodFormatter(const FloodFormatter&) = delete;
    FloodFormatter& operator=(const FloodFormatter&) = delete;

    // The next piece's bytes, valid until the next call; empty once every line is out.
    const std::vector<char>& next();

private:
    // Each worker formats every threads-th piece and keeps at most two of them ready.
    struct Worker {
        std::mutex lock;
        std::condition_variable changed;
        std::deque<std::vector<char>> ready;
        std::vector<std::vector<char>> spare; // buffers handed back, reused to spare faults
        bool stop = false;
        std::thread thread;
    };

    void work(Worker& worker, qint64 first_piece);

    const qint64 first_;
    const qint64 last_;
    const qint64 piece_lines_;
    const qint64 pieces_;
    std::vector<std::unique_ptr<Worker>> workers_;
    qint64 next_piece_ = 0;
    std::vector<char> current_;
};
