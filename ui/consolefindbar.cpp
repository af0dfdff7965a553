#include "ui/consolefindbar.h"

#include "ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

ConsoleFindBar::ConsoleFindBar(QPlainTextEdit* console)
    : QWidget(console), console_(console), field_(new QLineEdit(this)), count_(new QLabel(this)) {
    setObjectName(QStringLiteral("console_find"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(Theme::find_bar_style());
    field_->setObjectName(QStringLiteral("console_find_field"));
    field_->setAccessibleName(tr("Find in console"));
    field_->setPlaceholderText(tr("Find in console"));
    field_->setClearButtonEnabled(true);
    field_->installEventFilter(this);
    count_->setObjectName(QStringLiteral("console_find_count"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(Theme::find_bar_margin, Theme::find_bar_margin,
                               Theme::find_bar_margin, Theme::find_bar_margin);
    layout->setSpacing(Theme::find_bar_margin);
    layout->addWidget(field_, 1);
    layout->addWidget(count_);
    // Another term starts again at its first match.
    connect(field_, &QLineEdit::textChanged, this, [this] {
        current_ = -1;
        mark();
        next();
    });
    hide();
}

void ConsoleFindBar::open() {
    const bool was_open = isVisible();
    show();
    raise();
    if (!was_open)
        emit shown(true);
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
    mark();
}

void ConsoleFindBar::close_bar() {
    const bool was_open = isVisible();
    hide();
    matches_.clear();
    current_ = -1;
    console_->setExtraSelections({});
    if (was_open)
        emit shown(false);
    console_->setFocus(Qt::OtherFocusReason);
}

// Each line is searched on its own: a match is found whole wherever the view wraps the line.
void ConsoleFindBar::mark() {
    const QString term = field_->text();
    // The current match stays current while lines come and go: its cursor moves with the text
    // around it, and loses its selection when its line is dropped.
    const QTextCursor was = current_ >= 0 ? matches_.at(current_).cursor : QTextCursor();
    matches_.clear();
    current_ = -1;
    if (!term.isEmpty()) {
        QTextEdit::ExtraSelection match;
        match.format.setBackground(Theme::find_match.color());
        for (QTextBlock b = console_->document()->begin(); b.isValid(); b = b.next()) {
            const QString text = b.text();
            for (int at = text.indexOf(term, 0, Qt::CaseInsensitive); at >= 0;
                 at = text.indexOf(term, at + term.size(), Qt::CaseInsensitive)) {
                match.cursor = QTextCursor(b);
                match.cursor.setPosition(b.position() + at);
                match.cursor.setPosition(b.position() + at + term.size(), QTextCursor::KeepAnchor);
                matches_.append(match);
            }
        }
    }
    if (was.hasSelection()) {
        for (int i = 0; i < matches_.size() && current_ < 0; ++i) {
            if (matches_.at(i).cursor.selectionStart() == was.selectionStart())
                current_ = i;
        }
    }
    show_marks();
}

void ConsoleFindBar::lines_changed() {
    if (!isVisible())
        return;
    mark();
    if (current_ >= 0)
        reveal_current();
}

void ConsoleFindBar::next() {
    step(1);
}

void ConsoleFindBar::previous() {
    step(-1);
}

void ConsoleFindBar::step(int by) {
    if (matches_.isEmpty())
        return;
    // From none, back goes to the last match.
    current_ = current_ < 0 && by < 0 ? matches_.size() - 1
                                      : (current_ + by + matches_.size()) % matches_.size();
    show_marks();
    reveal_current();
}

// The console's own cursor goes to the current match so the view scrolls to it; no selection
// is made. A match out of view comes to the middle, with the lines around it; one in view
// stays where it is.
void ConsoleFindBar::reveal_current() {
    QTextCursor cursor = matches_.at(current_).cursor;
    cursor.setPosition(cursor.selectionStart());
    console_->setTextCursor(cursor);
    if (console_->viewport()->rect().contains(console_->cursorRect()))
        return;
    console_->centerCursor();
    emit moved();
}

void ConsoleFindBar::show_marks() {
    QList<QTextEdit::ExtraSelection> shown = matches_;
    if (current_ >= 0)
        shown[current_].format.setBackground(Theme::find_current.color());
    console_->setExtraSelections(shown);
    QString said;
    if (!field_->text().isEmpty()) {
        if (matches_.isEmpty())
            said = tr("No matches");
        else if (current_ < 0)
            said = matches_.size() == 1 ? tr("1 match") : tr("%1 matches").arg(matches_.size());
        else
            said = tr("%1 of %2").arg(current_ + 1).arg(matches_.size());
    }
    if (count_->text() != said) {
        count_->setText(said);
        field_->setAccessibleDescription(said);
    }
}

void ConsoleFindBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close_bar();
        return;
    }
    if (event->key() == Qt::Key_F3) {
        step(event->modifiers() & Qt::ShiftModifier ? -1 : 1);
        return;
    }
    QWidget::keyPressEvent(event);
}

// Enter goes to the next match and Shift+Enter to the one before: the field would take both
// as the same press.
bool ConsoleFindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            step(key->modifiers() & Qt::ShiftModifier ? -1 : 1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
