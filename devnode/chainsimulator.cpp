/*
 * Moves a pair of heights forward on two timers and logs each new tip. start() records the
 * starting point and runs the catch-up timer while blocks trail headers; the tick that closes the
 * gap stops it and hands over to the block timer. Both paths go through connect_tip, and both
 * timers need a running event loop.
 */
#include "chainsimulator.h"

#include "chainformat.h"
#include "consolelog.h"

#include <algorithm>
#include <cmath>

ChainSimulator::ChainSimulator(ConsoleLog& log, qint64 blocks, qint64 headers, QObject* parent)
    : QObject(parent), log_(log), blocks_(blocks), headers_(headers) {
    catchup_timer_.setInterval(250);
    catchup_timer_.setTimerType(Qt::PreciseTimer);
    connect(&catchup_timer_, &QTimer::timeout, this, &ChainSimulator::catch_up_tick);
    connect(&block_timer_, &QTimer::timeout, this, &ChainSimulator::new_block);
}

void ChainSimulator::start(double catchup_seconds, double block_interval) {
    block_interval_ = block_interval;
    catchup_from_ = blocks_;
    catchup_ms_ = catchup_seconds * 1000.0;
    clock_.start();
    if (blocks_ < headers_) {
        log_.line(
            QStringLiteral("Synchronizing blockheaders, height: %1 (~100.00%)").arg(headers_));
        log_.line(QStringLiteral("Catching up: %1 blocks behind the best header")
                      .arg(headers_ - blocks_));
        catchup_timer_.start();
        // The first tick runs at once, so a catch-up time of 0 is done before start() returns. The
        // timer is started first because this tick may already stop it.
        catch_up_tick();
    } else if (block_interval_ > 0) {
        // Rounding up keeps a tiny positive interval from becoming a 0 ms timer, which would fire
        // without pause.
        block_timer_.start(static_cast<int>(std::ceil(block_interval_ * 1000.0)));
    }
}

void ChainSimulator::stop() {
    catchup_timer_.stop();
    block_timer_.stop();
}

double ChainSimulator::progress() const {
    return ChainFormat::progress(blocks_, headers_);
}

void ChainSimulator::catch_up_tick() {
    // The target follows elapsed time, not the number of ticks, so late ticks lose nothing. From
    // 800000 to 812000 in 60 s, the tick at 15 s has share 0.25 and target 803000.
    const double share = catchup_ms_ > 0 ? std::min(1.0, clock_.elapsed() / catchup_ms_) : 1.0;
    const qint64 target =
        catchup_from_ + static_cast<qint64>(std::floor((headers_ - catchup_from_) * share));
    if (target > blocks_)
        connect_tip(target);
    if (blocks_ < headers_)
        return;
    catchup_timer_.stop();
    log_.line(QStringLiteral("Leaving InitialBlockDownload (latching to false)"));
    if (block_interval_ > 0)
        block_timer_.start(static_cast<int>(std::ceil(block_interval_ * 1000.0)));
}

void ChainSimulator::new_block() {
    // The header moves first, so the tip line reports progress 1.
    ++headers_;
    connect_tip(headers_);
}

void ChainSimulator::connect_tip(qint64 height) {
    blocks_ = height;
    log_.line(ChainFormat::update_tip(height, headers_));
}
