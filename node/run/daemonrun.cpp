#include "run/daemonrun.h"

namespace {

// "10 minutes", "1.5 seconds".
QString duration_text(int ms) {
    if (ms >= 60000 && ms % 60000 == 0)
        return ms == 60000 ? QStringLiteral("1 minute")
                           : QStringLiteral("%1 minutes").arg(ms / 60000);
    return QStringLiteral("%1 seconds").arg(ms / 1000.0);
}

} // namespace

std::optional<LogLine> DaemonRun::take_exit_line(int shutdown_limit_ms) {
    if (exit_reported.exchange(true))
        return std::nullopt;
    if (killed) {
        return LogLine{
            QStringLiteral("⚠️ The node had not stopped %1 after the stop request and "
                           "was killed. It may need to recover its database at its "
                           "next start.")
                .arg(duration_text(shutdown_limit_ms)),
            LogLevel::Error};
    }
    if (read_failed || !process.has_exited())
        return std::nullopt;
    const int code = process.exit_code();
    if (code == 0)
        return LogLine{QStringLiteral("Daemon stopped cleanly."), LogLevel::Info};
    return LogLine{QStringLiteral("Daemon exited with code %1").arg(code), LogLevel::Error};
}
