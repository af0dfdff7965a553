#include "node/clientcall.h"

#include "node/childprocess.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>

namespace {
constexpr int slice_ms = 50;
}

ClientCall::Result ClientCall::run(const QString& program, const QStringList& args, int limit_ms,
                                   const std::atomic<bool>& abort) {
    Result result;
    ChildProcess child;
    QString error;
    if (!child.start(program, args, ChildProcess::Output::StdoutOnly, &error)) {
        result.error = QStringLiteral("%1: %2").arg(QFileInfo(program).fileName(), error);
        return result;
    }

    QElapsedTimer clock;
    clock.start();
    auto left = [&] { return std::max<qint64>(0, limit_ms - clock.elapsed()); };
    char buffer[64 * 1024];
    bool eof = false;
    while (!eof) {
        if (abort) {
            result.outcome = Outcome::Aborted;
            return result; // the destructor kills and reaps
        }
        if (left() == 0) {
            result.outcome = Outcome::TimedOut;
            return result;
        }
        const int wait = static_cast<int>(std::min<qint64>(slice_ms, left()));
        const long long n = child.read(buffer, sizeof buffer, wait, &error);
        if (n == ChildProcess::TimedOut)
            continue;
        if (n == ChildProcess::ReadFailed) {
            result.error = error;
            return result;
        }
        if (n == ChildProcess::EndOfStream) {
            eof = true;
            continue;
        }
        if (result.output.size() + n > max_output) {
            result.error = QStringLiteral("client output exceeds %1 MiB").arg(max_output >> 20);
            return result;
        }
        result.output.append(buffer, static_cast<int>(n));
    }
    while (!child.wait_for_exit(static_cast<int>(std::min<qint64>(slice_ms, left())))) {
        if (abort) {
            result.outcome = Outcome::Aborted;
            return result;
        }
        if (left() == 0) {
            result.outcome = Outcome::TimedOut;
            return result;
        }
    }
    result.outcome = Outcome::Finished;
    result.exit_code = child.exit_code();
    return result;
}
