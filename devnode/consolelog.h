#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The daemon's log on standard output, one write per line so that a pipe reader sees each
// line at once. Raw bytes may leave a line open; the next log line then starts on a line
// of its own. A silent log writes nothing at all, like a node whose log goes elsewhere.
class ConsoleLog {
public:
    ConsoleLog(bool timestamps, const QStringList& debug_categories, bool silent = false);

    void line(const QString& text);
    // Only when the category was enabled with -debug=<category>.
    void debug(const QString& category, const QString& text);
    void raw(const QByteArray& bytes);
    // Whole lines given raw: they start on a line of their own, like line() output.
    void raw_lines(const QByteArray& bytes);
    void raw_repeated(char byte, qint64 count);

private:
    void note_end(char last);

    bool timestamps_;
    bool silent_;
    QStringList debug_;
    bool at_line_start_ = true;
};
