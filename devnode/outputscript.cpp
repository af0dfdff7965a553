#include "outputscript.h"

#include "chainformat.h"
#include "consolelog.h"
#include "devnodeconfig.h"
#include "floodline.h"

#include <QDir>
#include <algorithm>

namespace {
// Large enough to spare the producer a write per line, small enough that RPC and signals
// get their turn soon even when a slow reader sets the pace.
const qint64 piece_size = 256 * 1024;
} // namespace

OutputScript::OutputScript(ConsoleLog& log, const DevnodeConfig& config, const QString& datadir,
                           qint64 start_height)
    : m_log(log), m_whitespace(config.flag(QStringLiteral("emit_whitespace"))),
      m_cr(config.flag(QStringLiteral("emit_cr"))),
      m_crlf(config.flag(QStringLiteral("emit_crlf"))),
      m_invalid_utf8(config.flag(QStringLiteral("emit_invalid_utf8"))),
      m_long_left(config.count(QStringLiteral("long_line"), 0)),
      m_flood(config.count(QStringLiteral("flood_lines"), 0) > 0), m_flood_next(start_height + 1),
      m_flood_last(start_height + config.count(QStringLiteral("flood_lines"), 0)) {
    if (config.has(QStringLiteral("script_file")))
        m_script_path = QDir(datadir).absoluteFilePath(config.text(QStringLiteral("script_file")));
}

bool OutputScript::write_next() {
    while (m_step != Done) {
        if (write_step(static_cast<Step>(m_step)))
            return true;
        ++m_step;
    }
    return false;
}

// Writes one piece of the step; false when the step has nothing (more) to write.
bool OutputScript::write_step(Step step) {
    switch (step) {
    case Whitespace:
        if (!m_whitespace)
            return false;
        m_whitespace = false;
        m_log.raw_lines("    \n");
        m_log.raw("\t\n");
        m_log.raw(" \t \t \n");
        return true;
    case Cr:
        if (!m_cr)
            return false;
        m_cr = false;
        for (int percent = 10; percent <= 100; percent += 10)
            m_log.raw_lines("Verifying blocks\xE2\x80\xA6 " + QByteArray::number(percent) + "%\r");
        m_log.raw("Verifying blocks\xE2\x80\xA6 done\n");
        return true;
    case Crlf:
        if (!m_crlf)
            return false;
        m_crlf = false;
        for (int n = 1; n <= 3; ++n)
            m_log.raw_lines("CRLF line " + QByteArray::number(n) + "\r\n");
        return true;
    case InvalidUtf8:
        if (!m_invalid_utf8)
            return false;
        m_invalid_utf8 = false;
        m_log.raw_lines("\xFF invalid byte FF\n");
        m_log.raw("\xC3 lone lead byte C3\n");
        m_log.raw("\xC0\xAF overlong slash C0 AF\n");
        return true;
    case LongLine: {
        if (m_long_left <= 0)
            return false;
        const qint64 n = std::min(m_long_left, piece_size);
        m_log.raw_repeated('x', n);
        m_long_left -= n;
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
    if (m_script_path.isEmpty())
        return false;
    if (!m_script.isOpen()) {
        m_script.setFileName(m_script_path);
        if (!m_script.open(QIODevice::ReadOnly)) {
            m_log.line(QStringLiteral("Warning: cannot read script_file %1: %2")
                           .arg(m_script_path, m_script.errorString()));
            m_script_path.clear();
            return false;
        }
    }
    const QByteArray piece = m_script.read(piece_size);
    if (piece.isEmpty()) {
        m_script.close();
        m_script_path.clear();
        return false;
    }
    m_log.raw(piece);
    return true;
}

bool OutputScript::write_flood() {
    if (m_flood_next > m_flood_last)
        return false;
    QByteArray piece(piece_size + FloodLine::max_size, Qt::Uninitialized);
    int size = 0;
    while (m_flood_next <= m_flood_last && size < piece_size) {
        size += FloodLine::write(m_flood_next, m_flood_last, piece.data() + size);
        ++m_flood_next;
    }
    piece.truncate(size);
    m_log.raw_lines(piece);
    return true;
}
