#pragma once

#include <QString>

// One argument of a Windows command line, quoted so that CommandLineToArgvW gives back
// exactly arg: backslashes count only before a quote, where each one is doubled and the
// quote itself escaped. Plain QString work, so the development node's spawner shares it.
inline QString windows_argument(const QString& arg) {
    bool plain = !arg.isEmpty();
    for (QChar c : arg)
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
            c == QLatin1Char('\v') || c == QLatin1Char('"'))
            plain = false;
    if (plain)
        return arg;
    QString out = QStringLiteral("\"");
    int slashes = 0;
    for (QChar c : arg) {
        if (c == QLatin1Char('\\')) {
            ++slashes;
            continue;
        }
        out += QString(c == QLatin1Char('"') ? slashes * 2 + 1 : slashes, QLatin1Char('\\'));
        slashes = 0;
        out += c;
    }
    return out + QString(slashes * 2, QLatin1Char('\\')) + QLatin1Char('"');
}
