#pragma once

#include <QString>

// What the simulated chain looks like at a height. Everything derives from the height
// alone, so that the same height always prints the same bytes.
class ChainFormat {
public:
    static QString block_hash(qint64 height);
    static QString chain_work(qint64 height);
    static qint64 block_time(qint64 height);
    static QString block_date(qint64 height);
    static qint64 tx_count(qint64 height);
    static double log2_work(qint64 height);
    // 1.0 only when caught up; below that it never rounds up to the synced text.
    static double progress(qint64 blocks, qint64 headers);
    static QString progress_text(qint64 blocks, qint64 headers);
    // "UpdateTip: new best=… height=… … progress=… cache=…", without a time stamp.
    static QString update_tip(qint64 height, qint64 headers);
};
