#pragma once

#include <QTextEdit>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The console's find bar: a field over the console's lines that marks every line's matches
// and moves the console to one after the other. It changes neither the lines nor their look:
// the marks are the view's extra selections, gone when the bar closes.
class ConsoleFindBar : public QWidget {
    Q_OBJECT
public:
    explicit ConsoleFindBar(QPlainTextEdit* console);

    void open();
    void close_bar();
    // Moves the console to the next match, or the one before, round past either end.
    void next();
    void previous();
    // New lines may match too, and dropped ones take their marks with them. While the bar
    // shows a current match, the view stays on it.
    void lines_changed();
    bool holds_view() const { return isVisible() && current_ >= 0; }
    QLineEdit* field() const { return field_; }
    // What the bar says of the matches ("3 of 20", "No matches"); a reader reads it as the
    // field's description.
    QLabel* count() const { return count_; }
    // The matches marked now, the current one among them.
    QList<QTextEdit::ExtraSelection> matches() const { return matches_; }
    int current() const { return current_; }

signals:
    // The console keeps its lines clear of the open bar.
    void shown(bool open);
    // The console was scrolled to the current match.
    void moved();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void mark();
    void step(int by);
    void show_marks();
    void reveal_current();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QPlainTextEdit* console_;
    QLineEdit* field_;
    QLabel* count_;
    QList<QTextEdit::ExtraSelection> matches_;
    int current_ = -1;
};
