#include "commandline.h"

CommandLine::CommandLine(const QStringList& arguments) {
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (!m_positional.isEmpty() || !arg.startsWith(QLatin1Char('-'))) {
            m_positional << arg;
            continue;
        }
        QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
        QString value = QStringLiteral("1");
        const int eq = name.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            value = name.mid(eq + 1);
            name.truncate(eq);
        }
        if (name == QLatin1String("datadir")) {
            m_datadir = value.isEmpty() ? QStringLiteral(".") : value;
        } else if (name == QLatin1String("rpcport")) {
            bool ok = false;
            const int port = value.toInt(&ok);
            m_rpcport_invalid = !ok || port < 1 || port > 65535;
            m_rpcport = m_rpcport_invalid ? -1 : port;
        } else if (name == QLatin1String("debug")) {
            m_debug << value;
        }
        // Everything else a real node accepts (-printtoconsole, ...) changes nothing here.
    }
}

bool CommandLine::debug(const QString& category) const {
    return m_debug.contains(category) || m_debug.contains(QStringLiteral("1")) ||
           m_debug.contains(QStringLiteral("all"));
}
