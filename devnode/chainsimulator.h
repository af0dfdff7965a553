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
    void jump_to(qint64 height) { blocks_ = headers_ = height; }

    qint64 blocks() const { return blocks_; }
    qint64 headers() const { return headers_; }
    double progress() const;

private:
    void catch_up_tick();
    void new_block();
    void connect_tip(qint64 height);

    ConsoleLog& log_;
    qint64 blocks_;
    qint64 headers_;
    qint64 catchup_from_ = 0;
    double catchup_ms_ = 0;
    double block_interval_ = 0;
    QElapsedTimer clock_;
    QTimer catchup_timer_;
    QTimer block_timer_;
};
