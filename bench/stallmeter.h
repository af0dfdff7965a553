#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

// The GUI event loop's largest gap beyond a 1 ms timer's interval while it runs: the longest
// the GUI thread was held up.
class StallMeter {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            max_ns_ = std::max(max_ns_, tick_.nsecsElapsed() - 1'000'000);
            tick_.start();
        });
    }

    void start() {
        tick_.start();
        timer_.start();
    }
    void stop() { timer_.stop(); }
    double max_ms() const { return max_ns_ / 1e6; }

private:
    QTimer timer_;
    QElapsedTimer tick_;
    qint64 max_ns_ = 0;
};
