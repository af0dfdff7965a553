/*
 * Derives the printed values of a block, such as hash, time and transaction count, from its height
 * by hashing or plain arithmetic, and keeps no state. The values feed each other: block_date
 * formats block_time, progress compares two tx_count results, and update_tip puts most of them
 * into one log line.
 */
#include "chainformat.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace {
// Height 812000 was mined at 2026-01-10T00:00:00Z; blocks follow every ten minutes.
const qint64 anchor_height = 812000;
const qint64 anchor_time = 1768003200;
} // namespace

QString ChainFormat::block_hash(qint64 height) {
    // 19 zeros and 45 digest characters make the 64 hex digits of a SHA-256 hash.
    const QByteArray digest =
        QCryptographicHash::hash("quarnel-block:" + QByteArray::number(height),
                                 QCryptographicHash::Sha256)
            .toHex();
    // Proof of work shows as leading zeros.
    return QString(19, QLatin1Char('0')) + QString::fromLatin1(digest.left(45));
}

QString ChainFormat::chain_work(qint64 height) {
    const QByteArray digest = QCryptographicHash::hash("quarnel-work:" + QByteArray::number(height),
                                                       QCryptographicHash::Sha256)
                                  .toHex();
    // 40 zeros and 24 digest characters, again 64 digits.
    return QString(40, QLatin1Char('0')) + QString::fromLatin1(digest.left(24));
}

qint64 ChainFormat::block_time(qint64 height) {
    return anchor_time + (height - anchor_height) * 600;
}

QString ChainFormat::block_date(qint64 height) {
    return QDateTime::fromSecsSinceEpoch(block_time(height), Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

qint64 ChainFormat::tx_count(qint64 height) {
    // The remainder makes the step per block uneven; it drops by at most 96 against a gain of 720,
    // so the count still rises with height.
    return 300000000 + height * 720 + height % 97;
}

double ChainFormat::log2_work(qint64 height) {
    // The added 1 keeps the logarithm finite at height 0.
    return 74.6 + std::log2(static_cast<double>(height) + 1.0);
}

double ChainFormat::progress(qint64 blocks, qint64 headers) {
    if (blocks >= headers)
        return 1.0;
    const double ratio = static_cast<double>(tx_count(blocks)) / tx_count(headers);
    // At six decimals a ratio of 0.9999997 would print as 1.000000 without this cap.
    return std::min(ratio, 0.999999);
}

QString ChainFormat::progress_text(qint64 blocks, qint64 headers) {
    return QString::number(progress(blocks, headers), 'f', 6);
}

QString ChainFormat::update_tip(qint64 height, qint64 headers) {
    // Height 812345 gives slot 345: a cache of 44.5 MiB and 274250 txo. Both fall back at each
    // full thousand.
    const qint64 slot = height % 1000;
    return QStringLiteral("UpdateTip: new best=%1 height=%2 version=0x20000000 log2_work=%3 "
                          "tx=%4 date='%5' progress=%6 cache=%7MiB(%8txo)")
        .arg(block_hash(height))
        .arg(height)
        .arg(log2_work(height), 0, 'f', 6)
        .arg(tx_count(height))
        .arg(block_date(height), progress_text(height, headers))
        .arg(10.0 + slot * 0.1, 0, 'f', 1)
        .arg(50000 + slot * 650);
}
