#pragma once

#include <QByteArray>
#include <QFile>

// The process's peak resident memory in KiB, as Linux counts it; -1 where it can't be read.
inline long peak_rss_kb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}
