#pragma once

#include "base/nodetypes.h"
#include "pipe/logoutbox.h"
#include "run/daemonrun.h"
#include "run/runcontext.h"
#include "run/statusstore.h"

// The "LogReader" thread's work for one run: cuts the daemon's output, as its pump reads it,
// into lines, classifies every line in order and leaves the lines in the run's outbox for the
// GUI thread, one hand-over per chunk. When the output ends it reaps the daemon and reports
// the end.
class LogReader {
public:
    LogReader(RunPtr run, const RunContext& context);

    void run();

private:
    void _handle_line(const char* piece, int size, bool cut, StatusStore::Writer& status);
    void _parse_log_line(const char* line, int size, bool open_end, StatusStore::Writer& status);
    void _push_line(const char* line, int size, LogLevel level);
    void _push_status(const StatusSnapshot& status);
    void _hand_over();
    void _fail(const QString& error);
    void _report_exit();

    const RunPtr run_;
    const RunContext context_;
    LogOutbox::Writer out_; // this thread's side of the run's outbox
};
