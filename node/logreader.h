#pragma once

#include "node/daemonrun.h"
#include "node/nodetypes.h"
#include "node/runcontext.h"
#include "node/statusstore.h"

// The "LogReader" thread's work for one run: drains the daemon's pipe, classifies every line
// in order and leaves the lines in the run's outbox for the GUI thread. When the output ends
// it reaps the daemon and reports the end.
class LogReader {
public:
    LogReader(RunPtr run, const RunContext& context);

    void run();

private:
    void _handle_line(const char* piece, int size, bool cut, StatusStore::Writer& status);
    void _parse_log_line(const char* line, int size, bool open_end, StatusStore::Writer& status);
    void _push_line(const char* line, int size, LogLevel level);
    void _push_status(const StatusSnapshot& status);
    void _fail(const QString& error);
    void _report_exit();

    const RunPtr run_;
    const RunContext context_;
};
