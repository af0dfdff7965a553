#pragma once

#include "base/nodetypes.h"

#include <QColor>
#include <QPlainTextEdit>
#include <QString>
#include <QVector>

#include <functional>

class ConsoleFindBar;
class QMenu;

// One console line: the message as plain text and its colour. A colour that is not valid
// leaves the line in the console's own text colour.
struct ConsoleLine {
    QString message;
    QColor color;
};

// The node console: time-stamped coloured lines, the newest console_lines kept. A plain-text
// edit, whose layout costs only the lines on screen, with ConsoleLayout's wrapping: a resize
// stays quick however long the lines, and a wrapped line's rows are indented past its time
// stamp.
class ConsoleOutput : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int max_lines = console_lines;

    explicit ConsoleOutput(QWidget* parent = nullptr);

    // The lines are shown as they are: outside text comes cleaned, on one line and bounded,
    // from where it entered. color is a colour text such as "#4ADE80".
    void append_message(const QString& msg, const QString& color);
    // One edit for a whole burst of lines, all under one time stamp.
    void append_messages(const QVector<ConsoleLine>& lines);
    // The height at which the view shows rows whole rows of unwrapped lines.
    int height_for_rows(int rows);

    // The shown lines as plain text, each with its time stamp and a line end: what "Copy all"
    // copies and "Save as…" writes.
    QString plain_lines() const;
    // Writes plain_lines() as UTF-8 to path; a failure becomes a console error line.
    bool save_to(const QString& path);
    // The node's own log in its data directory, the working directory.
    static QString log_path();
    // Where "Save as…" saves; empty for none. A file dialog unless a test sets another.
    void set_save_path_picker(std::function<QString(QWidget*)> picker);
    // The standard menu with "Copy all", "Save as…" and "Open log file"; the caller owns it.
    QMenu* build_context_menu();
    // Opened by Ctrl+F anywhere in the console's window.
    ConsoleFindBar* find_bar() const { return find_bar_; }

protected:
    // A console that follows the newest line still shows it after a resize.
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Whether the view keeps to the newest line: it does unless scrolled away from it or held
    // on a match by the find bar.
    bool following() const;
    void rewrap();
    void place_find_bar();
    // Removes the oldest count lines.
    void drop_oldest(int count);

    bool at_end_ = true;  // whether the view shows the newest line
    int wrap_width_ = -1; // the width the lines are broken for
    bool rewrap_pending_ = false;
    bool follow_after_rewrap_ = true;
    std::function<QString(QWidget*)> save_path_picker_;
    ConsoleFindBar* find_bar_ = nullptr;
};
