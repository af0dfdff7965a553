/*
 * Emits the configured oddities of console output one piece per call, so that a caller can return
 * to its event loop between pieces. The constructor turns the configuration into per-step state:
 * flags, a count of characters left, a path and a range of heights. write_next() walks through the
 * steps in their declared order, and each step uses up its own state as it writes. A step with
 * nothing left returns false, and that alone moves the walk on. The caller repeats the call until
 * it gets false.
 */
#include "outputscript.h"

#include "chainformat.h"
#include "consolelog.h"
#include "devnodeconfig.h"
#include "floodformatter.h"

#include <QDir>
#include <algorithm>

namespace {
// Large enough to spare the producer a write per line, small enough that RPC and signals
// get their turn soon even when a slow reader sets the pace.
const qint64 piece_size = 256 * 1024;
// Flood lines per piece: a flood line is about 220 bytes, so a piece is about piece_size.
const qint64 flood_piece_lines = piece_size / 220;
// Three threads formatting outrun any one reader, and leave the machine's other cores be.
const int flood_threads = 3;
} // namespace

// The flood covers the heights after start_height: with a start of 100 and flood_lines 5 it runs
// from 101 to 105. With no flood_lines the last height is 100, below the next one, which
// write_flood() takes as an empty range.
OutputScript::OutputScript(ConsoleLog& log, const DevnodeConfig& config, const QString& datadir,
                           qint64 start_height)
    : log_(log), whitespace_(config.flag(QStringLiteral("emit_whitespace"))),
      cr_(config.flag(QStringLiteral("emit_cr"))), crlf_(config.flag(QStringLiteral("emit_crlf"))),
      invalid_utf8_(config.flag(QStringLiteral("emit_invalid_utf8"))),
      long_left_(config.count(QStringLiteral("long_line"), 0)),
      flood_(config.count(QStringLiteral("flood_lines"), 0) > 0), flood_next_(start_height + 1),
      flood_last_(start_height + config.count(QStringLiteral("flood_lines"), 0)) {
    // A relative path is taken from the data directory, an absolute one stays as it is. Without
    // the setting the path stays empty, which skips the step.
    if (config.has(QStringLiteral("script_file")))
        script_path_ = QDir(datadir).absoluteFilePath(config.text(QStringLiteral("script_file")));
}

// Defined here because unique_ptr needs the complete FloodFormatter to delete it, and the header
// only declares that class.
OutputScript::~OutputScript() = default;

bool OutputScript::write_next() {
    while (step_ != Done) {
        // A step that wrote stays current and is asked again next time, so a long step can span
        // many calls.
        if (write_step(static_cast<Step>(step_)))
            return true;
        ++step_;
    }
    return false;
}

// Writes one piece of the step; false when the step has nothing (more) to write.
bool OutputScript::write_step(Step step) {
    switch (step) {
    case Whitespace:
        if (!whitespace_)
            return false;
        // Cleared so that the next call finds the step used up; without this the walk would never
        // leave it.
        whitespace_ = false;
        log_.raw_lines("    \n");
        log_.raw("\t\n");
        log_.raw(" \t \t \n");
        return true;
    case Cr:
        if (!cr_)
            return false;
        cr_ = false;
        for (int percent = 10; percent <= 100; percent += 10)
            log_.raw_lines("Verifying blocks\xE2\x80\xA6 " + QByteArray::number(percent) + "%\r");
        log_.raw("Verifying blocks\xE2\x80\xA6 done\n");
        return true;
    case Crlf:
        if (!crlf_)
            return false;
        crlf_ = false;
        for (int n = 1; n <= 3; ++n)
            log_.raw_lines("CRLF line " + QByteArray::number(n) + "\r\n");
        return true;
    case InvalidUtf8:
        if (!invalid_utf8_)
            return false;
        invalid_utf8_ = false;
        log_.raw_lines("\xFF invalid byte FF\n");
        log_.raw("\xC3 lone lead byte C3\n");
        log_.raw("\xC0\xAF overlong slash C0 AF\n");
        return true;
    case LongLine: {
        if (long_left_ <= 0)
            return false;
        // A long_line of 600000 goes out as 262144, 262144 and 75712 characters.
        const qint64 n = std::min(long_left_, piece_size);
        log_.raw_repeated('x', n);
        long_left_ -= n;
        return true;
    }
    case ScriptFile:
        return write_script_file();
    case Flood:
        return write_flood();
    case Done:
        break;
    }
    return false;
}

bool OutputScript::write_script_file() {
    if (script_path_.isEmpty())
        return false;
    if (!script_.isOpen()) {
        script_.setFileName(script_path_);
        if (!script_.open(QIODevice::ReadOnly)) {
            log_.line(QStringLiteral("Warning: cannot read script_file %1: %2")
                          .arg(script_path_, script_.errorString()));
            // Dropping the path ends the step, so the warning appears once and the walk goes on to
            // the flood.
            script_path_.clear();
            return false;
        }
    }
    const QByteArray piece = script_.read(piece_size);
    if (piece.isEmpty()) {
        script_.close();
        script_path_.clear();
        return false;
    }
    log_.raw(piece);
    return true;
}

bool OutputScript::write_flood() {
    if (flood_next_ > flood_last_)
        return false;
    if (!flood_pieces_) {
        flood_pieces_ = std::make_unique<FloodFormatter>(flood_next_, flood_last_,
                                                         flood_piece_lines, flood_threads);
    }
    const std::vector<char>& piece = flood_pieces_->next();
    if (piece.empty()) {
        // An empty piece is the formatter's end mark. Moving flood_next_ past the last height
        // keeps a later call from building a new formatter.
        flood_pieces_.reset();
        flood_next_ = flood_last_ + 1;
        return false;
    }
    // fromRawData() borrows the formatter's buffer without copying, so the array must not outlive
    // that buffer's present content.
    log_.raw_lines(QByteArray::fromRawData(piece.data(), static_cast<int>(piece.size())));
    return true;
}
