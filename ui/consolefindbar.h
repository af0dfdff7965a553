#pragma once

#include <QTextEdit>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

// The console's find bar: a field laid over the console's top right corner that marks every
// line's matches and moves the console to one after the other. It changes neither the lines
// nor their look: the marks are the view's extra selections, gone when the bar closes.
class ConsoleFindBar : public QWidget {
    Q_OBJECT
public:
    explicit ConsoleFindBar(QPlainTextEdit* console);

    void open();
    void close_bar();
    // Moves the console to the next match, round past the end.
    void next();
    QLineEdit* field() const { return field_; }
    // The matches marked now, the current one among them.
    QList<QTextEdit::ExtraSelection> matches() const { return matches_; }
    int current() const { return current_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void mark();
    void place();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QPlainTextEdit* console_;
    QLineEdit* field_;
    QList<QTextEdit::ExtraSelection> matches_;
    int current_ = -1;
};
