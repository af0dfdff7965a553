#include "rpc/clientcall.h"

#include "base/resourcepath.h"
#include "process/childprocess.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>

namespace {
constexpr int slice_ms = 50;
// How long what the client left behind has to end on the terminate signal. A client's
// helpers keep no data that needs time, so this is short: each call of a cycle waits it out.
constexpr int group_grace_ms = 200;
// A killed client is gone at once; this only bounds the wait should it not be.
constexpr int kill_wait_ms = 2000;
// Once the client has ended, the pipe holds the rest of what it wrote; whatever still comes
// after this is from something it left behind.
constexpr int drain_after_exit_ms = 100;

ClientCall::Result read_answer(ChildProcess& child, int limit_ms, const std::atomic<bool>& abort) {
    ClientCall::Result result;
    QElapsedTimer clock;
    clock.start();
    auto left = [&] { return std::max<qint64>(0, limit_ms - clock.elapsed()); };
    char buffer[64 * 1024];
    QString error;
    // Once the client has ended, all it wrote is in the pipe: the answer is whole even while
    // something it left behind holds the pipe open, or keeps it full.
    bool exited = false;
    qint64 drain_end = 0;
    for (;;) {
        if (abort) {
            result.outcome = ClientCall::Outcome::Aborted;
            return result;
        }
        if (left() == 0) {
            result.outcome = ClientCall::Outcome::TimedOut;
            return result;
        }
        const int wait = exited ? 0 : static_cast<int>(std::min<qint64>(slice_ms, left()));
        const long long n = child.read(buffer, sizeof buffer, wait, &error);
        if (n == ChildProcess::ReadFailed) {
            result.error = error;
            return result;
        }
        if (n == ChildProcess::EndOfStream || (n == ChildProcess::TimedOut && exited))
            break;
        if (n > 0) {
            if (result.output.size() + n > ClientCall::max_output) {
                result.error = QStringLiteral("client output exceeds %1 MiB")
                                   .arg(ClientCall::max_output >> 20);
                return result;
            }
            result.output.append(buffer, static_cast<int>(n));
        }
        if (!exited && child.has_exited()) {
            exited = true;
            drain_end = clock.elapsed() + drain_after_exit_ms;
        }
        if (exited && clock.elapsed() >= drain_end)
            break;
    }
    while (!child.wait_for_exit(static_cast<int>(std::min<qint64>(slice_ms, left())))) {
        if (abort) {
            result.outcome = ClientCall::Outcome::Aborted;
            return result;
        }
        if (left() == 0) {
            result.outcome = ClientCall::Outcome::TimedOut;
            return result;
        }
    }
    result.outcome = ClientCall::Outcome::Finished;
    result.exit_code = child.exit_code();
    return result;
}

} // namespace

ClientCall::Result ClientCall::run(const QString& program, const QStringList& args, int limit_ms,
                                   const std::atomic<bool>& abort) {
    ChildProcess child;
    QString error;
    // The client starts nothing of its own, so it needs no console, nor a console host.
    if (!child.start(program, args, ChildProcess::Output::StdoutOnly, &error,
                     ChildProcess::Console::None)) {
        Result result;
        result.error = QStringLiteral("%1: %2").arg(QFileInfo(program).fileName(), error);
        return result;
    }
    const Result result = read_answer(child, limit_ms, abort);
    // However the call ended, nothing of it outlives it: the client, then what it started.
    if (!child.has_exited()) {
        child.kill();
        child.wait_for_exit(kill_wait_ms);
    }
    child.end_group(group_grace_ms);
    return result;
}

ClientCall::Result ClientCall::call_method(const QString& method, int rpc_port, int limit_ms,
                                           const std::atomic<bool>& abort) {
    const QStringList args = {QStringLiteral("-datadir=."),
                              QStringLiteral("-rpcport=%1").arg(rpc_port), method};
    return run(resource_path(QStringLiteral("quarnel-cli.exe")), args, limit_ms, abort);
}
