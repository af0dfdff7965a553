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

#include <algorithm>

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
        current_cursor_ = QTextCursor();
        find_all();
        if (starts_.isEmpty()) {
            mark_in_view(true);
            say_count();
        } else {
            step(1);
        }
    });
    // Scrolled, resized or laid out anew, the view may show other lines.
    // The marks' own repaints come here too, one for each.
    connect(console_, &QPlainTextEdit::updateRequest, this, [this] {
        if (isVisible() && !marking_)
            mark_in_view(false);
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
    find_all();
    mark_in_view(true);
    say_count();
}

void ConsoleFindBar::close_bar() {
    const bool was_open = isVisible();
    hide();
    starts_.clear();
    current_ = -1;
    current_cursor_ = QTextCursor();
    marked_from_ = marked_to_ = -1;
    console_->setExtraSelections({});
    if (was_open)
        emit shown(false);
    console_->setFocus(Qt::OtherFocusReason);
}

// Each line is searched on its own: a match is found whole wherever the view wraps the line.
void ConsoleFindBar::find_all() {
    const QString term = field_->text();
    starts_.clear();
    length_ = term.size();
    current_ = -1;
    if (term.isEmpty())
        return;
    for (QTextBlock b = console_->document()->begin(); b.isValid(); b = b.next()) {
        const QString text = b.text();
        for (int at = text.indexOf(term, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(term, at + length_, Qt::CaseInsensitive))
            starts_.append(b.position() + at);
    }
    // The current match stays current while lines come and go.
    if (current_cursor_.hasSelection()) {
        const auto it =
            std::lower_bound(starts_.cbegin(), starts_.cend(), current_cursor_.selectionStart());
        if (it != starts_.cend() && *it == current_cursor_.selectionStart())
            current_ = int(it - starts_.cbegin());
    }
    if (current_ < 0)
        current_cursor_ = QTextCursor();
}

void ConsoleFindBar::lines_changed() {
    if (!isVisible())
        return;
    find_all();
    if (current_ >= 0)
        reveal_current();
    mark_in_view(true);
    say_count();
}

void ConsoleFindBar::next() {
    step(1);
}

void ConsoleFindBar::previous() {
    step(-1);
}

void ConsoleFindBar::step(int by) {
    if (starts_.isEmpty())
        return;
    // From none, back goes to the last match.
    set_current(current_ < 0 && by < 0 ? starts_.size() - 1
                                       : (current_ + by + starts_.size()) % starts_.size());
    reveal_current();
    mark_in_view(true);
    say_count();
}

void ConsoleFindBar::set_current(int index) {
    current_ = index;
    current_cursor_ = selection(index).cursor;
}

// The console's own cursor goes to the current match so the view scrolls to it; no selection
// is made. A match out of view comes to the middle, with the lines around it; one in view
// stays where it is.
void ConsoleFindBar::reveal_current() {
    QTextCursor cursor = current_cursor_;
    cursor.setPosition(cursor.selectionStart());
    console_->setTextCursor(cursor);
    if (console_->viewport()->rect().contains(console_->cursorRect()))
        return;
    console_->centerCursor();
    emit moved();
}

QTextEdit::ExtraSelection ConsoleFindBar::selection(int index) const {
    QTextEdit::ExtraSelection match;
    match.format.setBackground(index == current_ ? Theme::find_current.color()
                                                 : Theme::find_match.color());
    match.cursor = QTextCursor(console_->document());
    match.cursor.setPosition(starts_.at(index));
    match.cursor.setPosition(starts_.at(index) + length_, QTextCursor::KeepAnchor);
    return match;
}

QList<QTextEdit::ExtraSelection> ConsoleFindBar::matches() const {
    QList<QTextEdit::ExtraSelection> all;
    for (int i = 0; i < starts_.size(); ++i)
        all.append(selection(i));
    return all;
}

void ConsoleFindBar::mark_in_view(bool force) {
    int from = 0;
    int to = 0;
    if (!starts_.isEmpty()) {
        const QRect view = console_->viewport()->rect();
        from = console_->cursorForPosition(view.topLeft()).block().position();
        const QTextBlock last = console_->cursorForPosition(view.bottomRight()).block();
        to = last.position() + last.length();
    }
    if (!force && from == marked_from_ && to == marked_to_)
        return;
    marked_from_ = from;
    marked_to_ = to;
    QList<QTextEdit::ExtraSelection> shown;
    for (auto it = std::lower_bound(starts_.cbegin(), starts_.cend(), from);
         it != starts_.cend() && *it < to; ++it)
        shown.append(selection(int(it - starts_.cbegin())));
    marking_ = true;
    console_->setExtraSelections(shown);
    marking_ = false;
}

void ConsoleFindBar::say_count() {
    QString said;
    if (!field_->text().isEmpty()) {
        if (starts_.isEmpty())
            said = tr("No matches");
        else if (current_ < 0)
            said = starts_.size() == 1 ? tr("1 match") : tr("%1 matches").arg(starts_.size());
        else
            said = tr("%1 of %2").arg(current_ + 1).arg(starts_.size());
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
