#pragma once

#include <QString>
#include <QtGlobal>

#include <deque>

// A rough time left for a syncing node, from how fast its blocks came over the last few
// minutes: "about 2 h left". Empty until the samples span long enough and the blocks move,
// and never more precise than such a rate can be.
class SyncEstimate {
public:
    // Samples older than this no longer count.
    static constexpr qint64 window_ms = 5 * 60 * 1000;
    // The least span of samples that gives a rate.
    static constexpr qint64 least_span_ms = 30 * 1000;

    void forget() { samples_.clear(); }
    // The node's blocks and headers at ms, a steady clock's milliseconds.
    void add(qint64 ms, int blocks, int headers);
    QString left() const;

    // "about 40 min left", "about 2 h left", "about 3 days left"; seconds left.
    static QString rough(double seconds);

private:
    struct Sample {
        qint64 ms;
        int blocks;
    };
    std::deque<Sample> samples_;
    int headers_ = -1;
};
