#pragma once

#include <QFile>
#include <QString>
#include <memory>

class ConsoleLog;
class DevnodeConfig;
class FloodFormatter;

// The scripted output written once after the start-up lines: odd line ends, bytes that are
// not UTF-8, an endless line, a caller's file, a flood of tip updates. Written piece by
// piece so that the event loop keeps serving RPC and signals while a slow reader drains it.
class OutputScript {
public:
    OutputScript(ConsoleLog& log, const DevnodeConfig& config, const QString& datadir,
                 qint64 start_height);
    ~OutputScript();

    bool flood() const { return flood_; }
    qint64 flood_last() const { return flood_last_; }
    // Writes the next piece, at most about 256 KiB; false once everything has been written.
    bool write_next();

private:
    enum Step { Whitespace, Cr, Crlf, InvalidUtf8, LongLine, ScriptFile, Flood, Done };

    bool write_step(Step step);
    bool write_script_file();
    bool write_flood();

    ConsoleLog& log_;
    int step_ = Whitespace;
    bool whitespace_, cr_, crlf_, invalid_utf8_;
    qint64 long_left_;
    QString script_path_;
    QFile script_;
    bool flood_;
    qint64 flood_next_;
    qint64 flood_last_;
    std::unique_ptr<FloodFormatter> flood_pieces_; // while the flood is being written
};
