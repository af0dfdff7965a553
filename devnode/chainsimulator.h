#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class ConsoleLog;

// A chain whose headers run ahead of its blocks: the blocks catch up within a set time,
// a few tip updates a second, then header and block advance together at a steady pace.
class ChainSimulator : public QObject {
    Q_OBJECT

public:
    ChainSimulator(ConsoleLog& log, qint64 blocks, qint64 headers, QObject* parent = nullptr);

    void start(double catchup_seconds, double block_interval);
    void stop();
    // Header and block both at height, without a log line.
    void jump_to(qint64 height) { m_blocks = m_headers = height; }

    qint64 blocks() const { return m_blocks; }
    qint64 headers() const { return m_headers; }
    double progress() const;

private:
    void catch_up_tick();
    void new_block();
    void connect_tip(qint64 height);

    ConsoleLog& m_log;
    qint64 m_blocks;
    qint64 m_headers;
    qint64 m_catchup_from = 0;
    double m_catchup_ms = 0;
    double m_block_interval = 0;
    QElapsedTimer m_clock;
    QTimer m_catchup_timer;
    QTimer m_block_timer;
};
