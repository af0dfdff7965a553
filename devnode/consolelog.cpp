/*
 * Writes log lines and raw bytes to standard output while tracking whether the last byte ended a
 * line. line() and raw_lines() read that state to decide on a leading newline, so whatever writes
 * here must update it.
 */
#include "consolelog.h"

#include "fdwriter.h"

#include <QDateTime>
#include <unistd.h>

ConsoleLog::ConsoleLog(bool timestamps, const QStringList& debug_categories, bool silent)
    : timestamps_(timestamps), silent_(silent), debug_(debug_categories) {}

void ConsoleLog::line(const QString& text) {
    if (silent_)
        return;
    QByteArray bytes;
    // After raw("abc"), line("x") sends a newline first, giving "abc" and "x" on separate lines.
    if (!at_line_start_)
        bytes += '\n';
    if (timestamps_) {
        bytes += QDateTime::currentDateTimeUtc()
                     .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z' "))
                     .toLatin1();
    }
    bytes += text.toUtf8();
    bytes += '\n';
    FdWriter::write_all(STDOUT_FILENO, bytes);
    at_line_start_ = true;
}

void ConsoleLog::debug(const QString& category, const QString& text) {
    if (debug_.contains(category))
        line(text);
}

void ConsoleLog::raw(const QByteArray& bytes) {
    // The empty check also protects back() below, which needs at least one byte.
    if (silent_ || bytes.isEmpty())
        return;
    FdWriter::write_all(STDOUT_FILENO, bytes);
    note_end(bytes.back());
}

void ConsoleLog::raw_lines(const QByteArray& bytes) {
    raw(at_line_start_ ? bytes : '\n' + bytes);
}

void ConsoleLog::raw_repeated(char byte, qint64 count) {
    if (silent_ || count <= 0)
        return;
    FdWriter::write_repeated(STDOUT_FILENO, byte, count);
    // One byte value fills the whole run, so it is also the last byte written.
    note_end(byte);
}

void ConsoleLog::note_end(char last) {
    // A lone CR ends a line for the reader as well as LF does.
    at_line_start_ = last == '\n' || last == '\r';
}
