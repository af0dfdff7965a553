#pragma once

#include "base/nodetypes.h"
#include "pipe/logoutbox.h"
#include "run/daemonrun.h"
#include "run/statusstore.h"

#include <QObject>

struct StartStep;

// Takes a run's lines from its outbox to the console on the GUI thread, a chunk at a time, each
// chunk with the newest status among its lines; while the node starts, also the step its newest
// line names. Each status follows the line it came with. The statuses of a run that is no
// longer current are dropped.
class LineDelivery : public QObject {
    Q_OBJECT
public:
    explicit LineDelivery(StatusStore& status);

    // GUI thread. The oldest lines waiting; all: every line left, at once.
    void deliver(const RunPtr& run, bool all = false);

signals:
    void log_batch(const LogBatch& lines);
    void status_update(const StatusSnapshot& status);

private:
    void _emit_status(const DaemonRun& run, const StatusSnapshot& status);
    int _newest_step(const LogOutbox::Batch& batch, StartStep* step) const;
    void _emit_step(const DaemonRun& run, const StartStep& step);

    StatusStore& status_;
};
