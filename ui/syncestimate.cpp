/*
 * Estimates the time left from the oldest and newest samples kept: add() maintains the window,
 * left() turns it into a rate, and rough() words the result.
 */
#include "ui/syncestimate.h"

#include <cmath>

void SyncEstimate::add(qint64 ms, int blocks, int headers) {
    // A chain that went back (another node, a reorganisation) starts the rate again.
    if (!samples_.empty() && (blocks < samples_.back().blocks || ms < samples_.back().ms))
        samples_.clear();
    samples_.push_back({ms, blocks});
    headers_ = headers;
    // Two samples always stay, so updates further apart than the window still give a rate.
    while (samples_.size() > 2 && ms - samples_.front().ms > window_ms)
        samples_.pop_front();
}

QString SyncEstimate::left() const {
    if (samples_.size() < 2 || headers_ < 0)
        return QString();
    const Sample& first = samples_.front();
    const Sample& last = samples_.back();
    const qint64 span = last.ms - first.ms;
    const int gained = last.blocks - first.blocks;
    const int behind = headers_ - last.blocks;
    if (span < least_span_ms || gained <= 0 || behind <= 0)
        return QString();
    // 600 blocks in 300000 ms is 2 a second; 14400 behind gives 7200 s, "about 2 h left".
    return rough(behind / (gained * 1000.0 / span));
}

// One figure at most, rounded: the rate of the last minutes says no more.
QString SyncEstimate::rough(double seconds) {
    // The limits fit the rounding: 55 minutes would round to 60, and 36 hours is already 2 days,
    // so "1 days" never appears.
    const double minutes = seconds / 60;
    if (minutes < 1.5)
        return QStringLiteral("about a minute left");
    if (minutes < 10)
        return QStringLiteral("about %1 min left").arg(std::lround(minutes));
    if (minutes < 55)
        return QStringLiteral("about %1 min left").arg(std::lround(minutes / 10) * 10);
    const double hours = minutes / 60;
    if (hours < 1.5)
        return QStringLiteral("about an hour left");
    if (hours < 36)
        return QStringLiteral("about %1 h left").arg(std::lround(hours));
    return QStringLiteral("about %1 days left").arg(std::lround(hours / 24));
}
