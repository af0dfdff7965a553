#include "ui/consolefindbar.h"

#include "ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

ConsoleFindBar::ConsoleFindBar(QPlainTextEdit* console)
    : QWidget(console), console_(console), field_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("console_find"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(Theme::find_bar_style());
    field_->setObjectName(QStringLiteral("console_find_field"));
    field_->setAccessibleName(tr("Find in console"));
    field_->setPlaceholderText(tr("Find in console"));
    field_->setClearButtonEnabled(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(Theme::find_bar_margin, Theme::find_bar_margin,
                               Theme::find_bar_margin, Theme::find_bar_margin);
    layout->addWidget(field_);
    // Another term starts again at its first match.
    connect(field_, &QLineEdit::textChanged, this, [this] {
        current_ = -1;
        mark();
        next();
    });
    connect(field_, &QLineEdit::returnPressed, this, &ConsoleFindBar::next);
    // New lines may match too, and dropped ones take their marks with them.
    connect(console_->document(), &QTextDocument::contentsChanged, this, [this] {
        if (isVisible())
            mark();
    });
    console_->installEventFilter(this);
    hide();
}

void ConsoleFindBar::open() {
    place();
    show();
    raise();
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
    mark();
}

void ConsoleFindBar::close_bar() {
    hide();
    matches_.clear();
    current_ = -1;
    console_->setExtraSelections({});
    console_->setFocus(Qt::OtherFocusReason);
}

// Each line is searched on its own: a match is found whole wherever the view wraps the line.
void ConsoleFindBar::mark() {
    const QString term = field_->text();
    const int was = current_;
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
    if (was >= 0 && was < matches_.size())
        current_ = was;
    QList<QTextEdit::ExtraSelection> shown = matches_;
    if (current_ >= 0)
        shown[current_].format.setBackground(Theme::find_current.color());
    console_->setExtraSelections(shown);
}

void ConsoleFindBar::next() {
    if (matches_.isEmpty())
        return;
    current_ = (current_ + 1) % matches_.size();
    QList<QTextEdit::ExtraSelection> shown = matches_;
    shown[current_].format.setBackground(Theme::find_current.color());
    console_->setExtraSelections(shown);
    // The console's own cursor goes there so the view scrolls to it; no selection is made.
    QTextCursor cursor = matches_.at(current_).cursor;
    cursor.setPosition(cursor.selectionStart());
    console_->setTextCursor(cursor);
    console_->ensureCursorVisible();
}

void ConsoleFindBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close_bar();
        return;
    }
    if (event->key() == Qt::Key_F3) {
        next();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ConsoleFindBar::place() {
    const int width = qMin(Theme::find_bar_width, console_->width() - 2 * Theme::find_bar_inset);
    resize(width, sizeHint().height());
    move(console_->width() - width - Theme::find_bar_inset, Theme::find_bar_inset);
}

bool ConsoleFindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == console_ && event->type() == QEvent::Resize && isVisible())
        place();
    return QWidget::eventFilter(watched, event);
}
