#include "node/daemonrun.h"

void DaemonRun::end_process(int wait_ms) {
    if (process.terminate() && process.wait_for_exit(wait_ms))
        return;
    if (process.has_exited())
        return;
    killed = true;
    process.kill();
}

std::optional<LogLine> DaemonRun::take_exit_line() {
    if (killed || !process.has_exited() || exit_reported.exchange(true))
        return std::nullopt;
    const int code = process.exit_code();
    if (code == 0)
        return LogLine{QStringLiteral("Daemon stopped cleanly."), LogLevel::Info};
    return LogLine{QStringLiteral("Daemon exited with code %1").arg(code), LogLevel::Error};
}
