/*
 * Sorts the arguments in one pass into known options and positional words, starting at 1 to skip
 * the program's name.
 */
#include "commandline.h"

CommandLine::CommandLine(const QStringList& arguments) {
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        // The first word without a dash ends the options: in "getblock -1" the -1 is a parameter.
        if (!positional_.isEmpty() || !arg.startsWith(QLatin1Char('-'))) {
            positional_ << arg;
            continue;
        }
        // "--rpcport=25173" splits into rpcport and 25173; an option without "=" gets the value
        // "1".
        QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
        QString value = QStringLiteral("1");
        const int eq = name.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            value = name.mid(eq + 1);
            name.truncate(eq);
        }
        if (name == QLatin1String("datadir")) {
            datadir_ = value.isEmpty() ? QStringLiteral(".") : value;
        } else if (name == QLatin1String("rpcport")) {
            bool ok = false;
            const int port = value.toInt(&ok);
            // The separate flag tells a bad port from an absent one, as both leave -1. A repeated
            // option overrides the earlier one.
            rpcport_invalid_ = !ok || port < 1 || port > 65535;
            rpcport_ = rpcport_invalid_ ? -1 : port;
        } else if (name == QLatin1String("debug")) {
            debug_ << value;
        }
        // Everything else a real node accepts (-printtoconsole, ...) changes nothing here.
    }
}

bool CommandLine::debug(const QString& category) const {
    return debug_.contains(category) || debug_.contains(QStringLiteral("1")) ||
           debug_.contains(QStringLiteral("all"));
}
