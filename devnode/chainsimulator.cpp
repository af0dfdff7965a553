#include "chainsimulator.h"

#include "chainformat.h"
#include "consolelog.h"

#include <algorithm>
#include <cmath>

ChainSimulator::ChainSimulator(ConsoleLog& log, qint64 blocks, qint64 headers, QObject* parent)
    : QObject(parent), m_log(log), m_blocks(blocks), m_headers(headers) {
    m_catchup_timer.setInterval(250);
    m_catchup_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_catchup_timer, &QTimer::timeout, this, &ChainSimulator::catch_up_tick);
    connect(&m_block_timer, &QTimer::timeout, this, &ChainSimulator::new_block);
}

void ChainSimulator::start(double catchup_seconds, double block_interval) {
    m_block_interval = block_interval;
    m_catchup_from = m_blocks;
    m_catchup_ms = catchup_seconds * 1000.0;
    m_clock.start();
    if (m_blocks < m_headers) {
        m_log.line(
            QStringLiteral("Synchronizing blockheaders, height: %1 (~100.00%)").arg(m_headers));
        m_log.line(QStringLiteral("Catching up: %1 blocks behind the best header")
                       .arg(m_headers - m_blocks));
        m_catchup_timer.start();
        catch_up_tick();
    } else if (m_block_interval > 0) {
        m_block_timer.start(static_cast<int>(std::ceil(m_block_interval * 1000.0)));
    }
}

void ChainSimulator::stop() {
    m_catchup_timer.stop();
    m_block_timer.stop();
}

double ChainSimulator::progress() const {
    return ChainFormat::progress(m_blocks, m_headers);
}

void ChainSimulator::catch_up_tick() {
    const double share = m_catchup_ms > 0 ? std::min(1.0, m_clock.elapsed() / m_catchup_ms) : 1.0;
    const qint64 target =
        m_catchup_from + static_cast<qint64>(std::floor((m_headers - m_catchup_from) * share));
    if (target > m_blocks)
        connect_tip(target);
    if (m_blocks < m_headers)
        return;
    m_catchup_timer.stop();
    m_log.line(QStringLiteral("Leaving InitialBlockDownload (latching to false)"));
    if (m_block_interval > 0)
        m_block_timer.start(static_cast<int>(std::ceil(m_block_interval * 1000.0)));
}

void ChainSimulator::new_block() {
    ++m_headers;
    connect_tip(m_headers);
}

void ChainSimulator::connect_tip(qint64 height) {
    m_blocks = height;
    m_log.line(ChainFormat::update_tip(height, m_headers));
}
