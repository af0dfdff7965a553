#pragma once

// A console line as the tests read it: the time stamp "[HH:mm:ss] ", then the message.
#include <QString>

constexpr int console_stamp_length = 11;

inline bool has_console_stamp(const QString& line) {
    static const QString shape = QStringLiteral("[00:00:00] ");
    if (line.size() < shape.size())
        return false;
    for (int i = 0; i < shape.size(); ++i) {
        const QChar c = line.at(i);
        if (shape.at(i) == QLatin1Char('0') ? c < QLatin1Char('0') || c > QLatin1Char('9')
                                            : c != shape.at(i))
            return false;
    }
    return true;
}

// The message after the time stamp; a line without a stamp gives a null string, which
// equals no message a test looks for.
inline QString console_message(const QString& line) {
    return has_console_stamp(line) ? line.mid(console_stamp_length) : QString();
}
