#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>

// One run of the node's command-line client: its standard output, captured up to a bound,
// within a time limit. The client runs in a process group of its own; once the call has
// ended, the client is reaped, killed first if need be, and what is left of its group ended.
class ClientCall {
public:
    static constexpr long long max_output = 16LL * 1024 * 1024;

    enum class Outcome { Finished, TimedOut, Failed, Aborted };
    struct Result {
        Outcome outcome = Outcome::Failed;
        int exit_code = -1;
        QByteArray output; // standard output
        QString error;     // why it failed
    };

    // abort is polled while waiting, so a closing program never waits out the limit.
    static Result run(const QString& program, const QStringList& args, int limit_ms,
                      const std::atomic<bool>& abort);
    // The node's client beside the program, asked one method on the node's data directory
    // and port.
    static Result call_method(const QString& method, int rpc_port, int limit_ms,
                              const std::atomic<bool>& abort);
};
