#pragma once

#include "commandline.h"
#include "devnodeconfig.h"

#include <QJsonValue>

// The command-line client: one call to the node, its result on standard output, errors on
// standard error, the outcome in the exit code.
class CliClient {
public:
    explicit CliClient(const CommandLine& args);

    int run();

private:
    int call(const QString& method, quint16 port, const QByteArray& credentials);
    int print(const QByteArray& text) const;
    static QByteArray format(const QJsonValue& result);
    static int fail(const QString& message, int exit_code = 1);

    CommandLine args_;
    QString datadir_;
    DevnodeConfig config_;
};
