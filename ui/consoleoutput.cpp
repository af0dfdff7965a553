#include "ui/consoleoutput.h"

#include "ui/consolefindbar.h"
#include "ui/consolelayout.h"
#include "ui/theme.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QMenu>
#include <QResizeEvent>
#include <QSaveFile>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <QTime>
#include <QUrl>
#include <QtMath>

namespace {
constexpr char kStampFormat[] = "[HH:mm:ss] ";
// The wrapped rows of a line start past its time stamp.
constexpr int kStampChars = sizeof kStampFormat - 1;

QTextCharFormat color_format(const QColor& color) {
    QTextCharFormat format;
    if (color.isValid())
        format.setForeground(color);
    return format;
}

} // namespace

ConsoleOutput::ConsoleOutput(QWidget* parent) : QPlainTextEdit(parent) {
    auto* doc = new QTextDocument(this);
    doc->setDocumentLayout(new ConsoleLayout(doc, viewport(), kStampChars));
    setDocument(doc);
    setReadOnly(true);
    setUndoRedoEnabled(false);
    QFont font = Theme::console_font();
    // Shaping is half the layout cost of a log flood and changes nothing for Latin text.
    font.setStyleStrategy(QFont::PreferNoShaping);
    setFont(font);
    setStyleSheet(Theme::console_style());
    verticalScrollBar()->setStyleSheet(Theme::scroll_bar_style());
    // Lines wrap to the view's width: there is never anything to scroll sideways to.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made higher or lower, as when the window changes its layout, a view on the newest line
    // stays on it.
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { at_end_ = value == bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (following())
            bar->setValue(maximum);
    });
    // Otherwise a line whose first letter is Hebrew or Arabic turns right to left as a whole,
    // its time stamp included.
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    document()->setDefaultTextOption(option);
    save_path_picker_ = [](QWidget* parent) {
        return QFileDialog::getSaveFileName(parent, tr("Save console"),
                                            QDir::current().filePath(QStringLiteral("console.txt")),
                                            tr("Text files (*.txt);;All files (*)"));
    };
    find_bar_ = new ConsoleFindBar(this);
    // The view scrolls to a match with the bar's signals held back.
    connect(find_bar_, &ConsoleFindBar::moved, this,
            [this, bar] { at_end_ = bar->value() == bar->maximum(); });
    // The open bar stands above the lines, so none, the current match included, is under it.
    connect(find_bar_, &ConsoleFindBar::shown, this, [this](bool open) {
        setViewportMargins(0, open ? find_bar_->sizeHint().height() + Theme::find_bar_gap : 0, 0,
                           0);
        place_find_bar();
    });
    // Ctrl+F works wherever the window's focus is, not only in the console.
    auto* find = new QShortcut(QKeySequence::Find, this, nullptr, nullptr, Qt::WindowShortcut);
    connect(find, &QShortcut::activated, find_bar_, &ConsoleFindBar::open);
    auto* again = new QShortcut(QKeySequence::FindNext, this, nullptr, nullptr,
                                Qt::WidgetWithChildrenShortcut);
    connect(again, &QShortcut::activated, find_bar_, &ConsoleFindBar::next);
    auto* back = new QShortcut(QKeySequence::FindPrevious, this, nullptr, nullptr,
                               Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, find_bar_, &ConsoleFindBar::previous);
}

// In the strip above the lines, its right edge on theirs, clear of the scroll bar.
void ConsoleOutput::place_find_bar() {
    if (!find_bar_->isVisible())
        return;
    const QRect lines = viewport()->geometry();
    const int width = qMin(Theme::find_bar_width, lines.width());
    const int height = find_bar_->sizeHint().height();
    find_bar_->setGeometry(lines.right() + 1 - width, lines.top() - Theme::find_bar_gap - height,
                           width, height);
}

bool ConsoleOutput::following() const {
    return at_end_ && !find_bar_->holds_view();
}

QString ConsoleOutput::plain_lines() const {
    QString text;
    if (document()->isEmpty())
        return text;
    // Each block's own text: the document's toPlainText would turn no-break spaces into spaces.
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        text += b.text();
        text += QLatin1Char('\n');
    }
    return text;
}

bool ConsoleOutput::save_to(const QString& path) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        const QByteArray bytes = plain_lines().toUtf8();
        if (file.write(bytes) == bytes.size() && file.commit())
            return true;
    }
    append_message(tr("❌ Could not save the console to %1: %2")
                       .arg(QDir::toNativeSeparators(path), file.errorString()),
                   Theme::level_error.name());
    return false;
}

QString ConsoleOutput::log_path() {
    return QDir::current().absoluteFilePath(QStringLiteral("debug.log"));
}

void ConsoleOutput::set_save_path_picker(std::function<QString(QWidget*)> picker) {
    save_path_picker_ = std::move(picker);
}

QMenu* ConsoleOutput::build_context_menu() {
    QMenu* menu = createStandardContextMenu();
    menu->addSeparator();
    QAction* copy_all = menu->addAction(tr("Copy all"));
    copy_all->setEnabled(!document()->isEmpty());
    connect(copy_all, &QAction::triggered, this,
            [this] { QApplication::clipboard()->setText(plain_lines()); });
    QAction* save = menu->addAction(tr("Save as…"));
    connect(save, &QAction::triggered, this, [this] {
        const QString path = save_path_picker_ ? save_path_picker_(this) : QString();
        if (!path.isEmpty())
            save_to(path);
    });
    QAction* open_log = menu->addAction(tr("Open log file"));
    // No log yet, as before the node's first start in this folder: nothing to open, and the
    // item says where it looked.
    const QString log = log_path();
    const QString shown_log = QDir::toNativeSeparators(log);
    const bool there = QFileInfo(log).isFile();
    open_log->setEnabled(there);
    open_log->setToolTip(there ? shown_log : tr("No log file yet: %1").arg(shown_log));
    menu->setToolTipsVisible(true);
    connect(open_log, &QAction::triggered, this, [this, log, shown_log] {
        QString failure;
        if (!QFileInfo(log).isFile())
            failure = tr("❌ Could not open the log file %1: it is not there.");
        else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(log)))
            failure = tr("❌ Could not open the log file %1.");
        if (!failure.isEmpty())
            append_message(failure.arg(shown_log), Theme::level_error.name());
    });
    return menu;
}

void ConsoleOutput::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = build_context_menu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void ConsoleOutput::append_message(const QString& msg, const QString& color) {
    append_messages({ConsoleLine{msg, QColor(color)}});
}

namespace {
// The height of a stamped line in font, drawn on device, leading included.
qreal row_height(const QFont& font, QPaintDevice* device) {
    QTextLayout sample(QStringLiteral("[00:00:00] Quarnel"), font, device);
    sample.beginLayout();
    QTextLine line = sample.createLine();
    line.setLeadingIncluded(true);
    sample.endLayout();
    return line.height();
}
} // namespace

// The frame, its padding and the document's margins, measured as the style draws them, and
// a row as the console's layout stacks it. At a fractional scale the font's rows come in
// whole device pixels, a little higher than its logical ones.
int ConsoleOutput::height_for_rows(int rows) {
    ensurePolished();
    const int frame = height() - maximumViewportSize().height();
    const QFont font = document()->defaultFont();
    const qreal ratio = devicePixelRatioF();
    QImage device(1, 1, QImage::Format_ARGB32);
    const int dots_per_meter = qRound(logicalDpiY() * ratio / 0.0254);
    device.setDotsPerMeterX(dots_per_meter);
    device.setDotsPerMeterY(dots_per_meter);
    const qreal row = qMax(row_height(font, viewport()), qCeil(row_height(font, &device)) / ratio);
    // Half a row more: the view scrolls by rows, and at the newest line its last row ends
    // where the margin below it starts.
    return frame + qCeil(2 * document()->documentMargin() + (rows + 0.5) * row);
}

void ConsoleOutput::append_messages(const QVector<ConsoleLine>& lines) {
    if (lines.isEmpty())
        return;
    const QString stamp = QTime::currentTime().toString(QLatin1String(kStampFormat));
    const QTextCharFormat stamp_format = color_format(Theme::stamp.color());
    const int first = qMax(0, lines.size() - max_lines);
    drop_oldest(document()->blockCount() + (lines.size() - first) - max_lines);

    // Inside an edit block a cursor that moves lays nothing out; outside one it lays out the
    // line it leaves, the oldest for a new cursor.
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.setPosition(document()->characterCount() - 1);
    // The empty document's one block takes the first line; otherwise there would be a blank
    // line on top until the limit pushes it out.
    bool new_block = !document()->isEmpty();
    for (int i = first; i < lines.size(); ++i) {
        if (new_block)
            cursor.insertBlock(QTextBlockFormat(), stamp_format);
        new_block = true;
        cursor.insertText(stamp, stamp_format);
        cursor.insertText(lines.at(i).message, color_format(lines.at(i).color));
    }
    cursor.endEditBlock();
    // Someone stepping through the matches reads the one found, not the newest line.
    find_bar_->lines_changed();
    if (find_bar_->holds_view())
        return;
    moveCursor(QTextCursor::End);
    // The cursor alone stops short of the document's bottom margin.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

// Qt's own block limit walks a cursor over every line it drops, and a cursor lays out each
// line it passes: hundreds of long lines of a complex script took seconds to drop. The drop
// comes before the new lines, so the places a change announces to a screen reader stay valid
// once the append is done.
void ConsoleOutput::drop_oldest(int count) {
    if (count <= 0)
        return;
    QTextDocument* doc = document();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    if (count >= doc->blockCount()) {
        cursor.setPosition(doc->characterCount() - 1, QTextCursor::KeepAnchor);
    } else {
        cursor.setPosition(doc->findBlockByNumber(count).position(), QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
    cursor.endEditBlock();
}

// A window's layout may resize the console several times before it paints, as when it moves
// the cards on a maximise: the lines are broken into rows for the width the console has when
// it paints, once. Until then the base only fits its scroll range to the new height.
void ConsoleOutput::resizeEvent(QResizeEvent* event) {
    if (!rewrap_pending_)
        follow_after_rewrap_ = following();
    if (event->oldSize().width() != event->size().width())
        rewrap_pending_ = true;
    QResizeEvent same_width(event->size(), QSize(event->size().width(), event->oldSize().height()));
    QPlainTextEdit::resizeEvent(&same_width);
    place_find_bar();
    if (follow_after_rewrap_)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

bool ConsoleOutput::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Paint && rewrap_pending_)
        rewrap();
    return QPlainTextEdit::viewportEvent(event);
}

void ConsoleOutput::rewrap() {
    rewrap_pending_ = false;
    const QSize size = viewport()->size();
    if (size.width() != wrap_width_) {
        // The base breaks the lines on screen anew when told of another width.
        QResizeEvent rewrapped(size, QSize(wrap_width_, size.height()));
        QPlainTextEdit::resizeEvent(&rewrapped);
        wrap_width_ = size.width();
    }
    if (follow_after_rewrap_)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}
