#pragma once

#include <QString>
#include <QTextEdit>
#include <QVector>

// One console line: the message as plain text and its colour ("#4ADE80").
struct ConsoleLine {
    QString message;
    QString color;
};

// The node console: time-stamped coloured lines, the newest 500 kept.
class ConsoleOutput : public QTextEdit {
    Q_OBJECT
public:
    static constexpr int max_lines = 500;
    // Laying out a wrapped paragraph costs far more than its length: a longer line shows
    // this much of itself and an ellipsis, so one endless line cannot freeze the window.
    static constexpr int max_line_chars = 4096;

    explicit ConsoleOutput(QWidget* parent = nullptr);

    void append_message(const QString& msg, const QString& color);
    // One edit for a whole burst of lines, all under one time stamp.
    void append_messages(const QVector<ConsoleLine>& lines);
};
