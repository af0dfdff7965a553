#pragma once

#include <QPlainTextDocumentLayout>

class QWidget;

// The console's document layout. Like Qt's plain-text layout, which it extends, it lays out
// a block only when a view asks for it, and the view scrolls by lines: a width change costs
// the blocks on screen, however many and however long the lines above them are.
// It breaks lines itself so that a line's wrapped rows start past its first indent_chars
// characters (the time stamp): no row but a line's first starts where a time stamp starts.
class ConsoleLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    // Lines wrap to the width of view.
    ConsoleLayout(QTextDocument* document, QWidget* view, int indent_chars);

    QRectF blockBoundingRect(const QTextBlock& block) const override;
    QSizeF documentSize() const override;

protected:
    void documentChanged(int from, int chars_removed, int chars_added) override;

private:
    void layout_block(const QTextBlock& block);
    // Tells the view, which lays blocks out while it works out its scroll range: a change
    // found meanwhile is told once that is done.
    void size_changed();

    QWidget* view_;
    int indent_chars_;
    qreal widest_ = 0;
    qreal widest_at_ = -1; // the width widest_ was measured at
    bool telling_ = false;
    bool tell_again_ = false;
};
