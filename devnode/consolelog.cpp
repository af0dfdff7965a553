#include "consolelog.h"

#include "fdwriter.h"

#include <QDateTime>
#include <unistd.h>

ConsoleLog::ConsoleLog(bool timestamps, const QStringList& debug_categories, bool silent)
    : m_timestamps(timestamps), m_silent(silent), m_debug(debug_categories) {}

void ConsoleLog::line(const QString& text) {
    if (m_silent)
        return;
    QByteArray bytes;
    if (!m_at_line_start)
        bytes += '\n';
    if (m_timestamps) {
        bytes += QDateTime::currentDateTimeUtc()
                     .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z' "))
                     .toLatin1();
    }
    bytes += text.toUtf8();
    bytes += '\n';
    FdWriter::write_all(STDOUT_FILENO, bytes);
    m_at_line_start = true;
}

void ConsoleLog::debug(const QString& category, const QString& text) {
    if (m_debug.contains(category))
        line(text);
}

void ConsoleLog::raw(const QByteArray& bytes) {
    if (m_silent || bytes.isEmpty())
        return;
    FdWriter::write_all(STDOUT_FILENO, bytes);
    note_end(bytes.back());
}

void ConsoleLog::raw_lines(const QByteArray& bytes) {
    raw(m_at_line_start ? bytes : '\n' + bytes);
}

void ConsoleLog::raw_repeated(char byte, qint64 count) {
    if (m_silent || count <= 0)
        return;
    FdWriter::write_repeated(STDOUT_FILENO, byte, count);
    note_end(byte);
}

void ConsoleLog::note_end(char last) {
    // A lone CR ends a line for the reader as well as LF does.
    m_at_line_start = last == '\n' || last == '\r';
}
