#pragma once

#include <QTextCursor>
#include <QTextEdit>
#include <QVector>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The console's find bar: a field over the console's lines that finds a term in every line
// and moves the console to one match after the other. It changes neither the lines nor their
// look: the marks are the view's extra selections, gone when the bar closes. Only the matches
// on screen are marked, so a term found hundreds of thousands of times in a full console
// costs a scan of its text, not a tracked cursor per match.
class ConsoleFindBar : public QWidget {
    Q_OBJECT
public:
    explicit ConsoleFindBar(QPlainTextEdit* console);

    void open();
    void close_bar();
    // Moves the console to the next match, or the one before, round past either end.
    void next();
    void previous();
    // New lines may match too, and dropped ones take their matches with them. While the bar
    // shows a current match, the view stays on it.
    void lines_changed();
    bool holds_view() const { return isVisible() && current_ >= 0; }
    QLineEdit* field() const { return field_; }
    // What the bar says of the matches ("3 of 20", "No matches"); a reader reads it as the
    // field's description.
    QLabel* count() const { return count_; }
    // Every match, the current one in its brighter colour, made when asked.
    QList<QTextEdit::ExtraSelection> matches() const;
    int current() const { return current_; }

signals:
    // The console keeps its lines clear of the open bar.
    void shown(bool open);
    // The console was scrolled to the current match.
    void moved();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void find_all();
    void step(int by);
    void set_current(int index);
    void reveal_current();
    QTextEdit::ExtraSelection selection(int index) const;
    // The marks for the matches in view, anew when forced or when the view shows other lines.
    void mark_in_view(bool force);
    void say_count();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QPlainTextEdit* console_;
    QLineEdit* field_;
    QLabel* count_;
    QVector<int> starts_; // where each match starts in the document, in order
    int length_ = 0;
    int current_ = -1;
    // The current match, which the document moves as lines come and go and empties when its
    // line is dropped.
    QTextCursor current_cursor_;
    int marked_from_ = -1; // the document range whose matches are marked
    int marked_to_ = -1;
    bool marking_ = false;
};
