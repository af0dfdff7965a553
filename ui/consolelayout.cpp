#include "ui/consolelayout.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>
#include <QtMath>

#include <climits>

ConsoleLayout::ConsoleLayout(QTextDocument* document, QWidget* view, int indent_chars)
    : QPlainTextDocumentLayout(document), view_(view), indent_chars_(indent_chars) {
    setPaintDevice(view);
}

QRectF ConsoleLayout::blockBoundingRect(const QTextBlock& block) const {
    // The base lays out a block it is asked about with its own line breaking; this one is
    // laid out first.
    if (block.isValid() && block.layout()->lineCount() == 0)
        const_cast<ConsoleLayout*>(this)->layout_block(block);
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

QSizeF ConsoleLayout::documentSize() const {
    const QSizeF size = QPlainTextDocumentLayout::documentSize();
    return QSizeF(qMax(size.width(), widest_), size.height());
}

// As the base does, a changed block counts as one line until a view lays it out. Only the
// blocks that hold inserted text, and the one after them, which an inserted line break may
// have split, have changed: the others keep their layouts, so the console's dropping of its
// oldest line costs nothing on screen.
void ConsoleLayout::documentChanged(int from, int, int chars_added) {
    QTextDocument* doc = document();
    const QTextBlock last = doc->findBlock(from + chars_added);
    for (QTextBlock block = doc->findBlock(from); block.isValid(); block = block.next()) {
        block.clearLayout();
        block.setLineCount(block.isVisible() ? 1 : 0);
        if (block == last)
            break;
    }
    size_changed();
    emit update(QRectF(0, -doc->documentMargin(), 1e9, 1e9));
}

void ConsoleLayout::layout_block(const QTextBlock& block) {
    const QTextDocument* doc = document();
    const qreal margin = doc->documentMargin();
    // A view without a width yet wraps nothing, as in the base.
    const qreal width = view_->width() > 0 ? view_->width() - 2 * margin : qreal(INT_MAX);
    // Rows broken for another width, such as the unbroken lines of a view not yet shown,
    // say nothing of how wide the document is now.
    if (width != widest_at_) {
        widest_at_ = width;
        widest_ = 0;
    }

    QTextLayout* layout = block.layout();
    layout->setTextOption(doc->defaultTextOption());
    layout->beginLayout();
    qreal y = 0;
    qreal indent = 0;
    qreal widest = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(width - indent);
        line.setPosition(QPointF(margin + indent, y));
        y += line.height();
        if (line.leading() < 0)
            y += qCeil(line.leading());
        widest = qMax(widest, line.x() + line.naturalTextWidth() + margin);
        // Measured on the first row as drawn, so it holds for every font, size and screen.
        // Half the width stays for the text, however narrow the view.
        if (line.lineNumber() == 0 && line.textLength() >= indent_chars_ && indent_chars_ > 0)
            indent =
                qMin(line.cursorToX(indent_chars_ - 1, QTextLine::Trailing) - line.x(), width / 2);
    }
    layout->endLayout();

    const int lines = block.isVisible() ? layout->lineCount() : 0;
    if (block.lineCount() != lines) {
        QTextBlock(block).setLineCount(lines);
        size_changed();
    }
    if (widest > widest_) {
        widest_ = widest;
        size_changed();
    }
}

void ConsoleLayout::size_changed() {
    if (telling_) {
        tell_again_ = true;
        return;
    }
    telling_ = true;
    do {
        tell_again_ = false;
        emit documentSizeChanged(documentSize());
    } while (tell_again_);
    telling_ = false;
}
