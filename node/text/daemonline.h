#pragma once

#include <QByteArray>

// One piece of the daemon's output, as LineAssembler gives it, as the console shows it and
// the log classifier reads it: trimmed, and cleaned when it holds more than printable ASCII.
class DaemonLine {
public:
    // cut: the piece's line goes on in the next piece.
    DaemonLine(const char* piece, int size, bool cut);

    // UTF-8; empty when nothing is left to show.
    const char* text() const { return data_; }
    int text_size() const { return size_; }
    // A number at the end of the text may go on in the next piece.
    bool open_end() const { return open_end_; }

private:
    QByteArray cleaned_;
    const char* data_ = nullptr;
    int size_ = 0;
    bool open_end_ = false;
};
