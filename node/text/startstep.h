#pragma once

#include <QString>

// The step a starting node says it is on, read from one of its clean log lines or from the
// message of its "still starting" RPC answer (-28): "init message: Loading block index…"
// and "Loading block index…" give "Loading block index"; "Verifying blocks… 45%" gives
// "Verifying blocks" at 45 %. One line, at most max_chars characters.
struct StartStep {
    static constexpr int max_chars = 60;

    QString text;     // empty: the line names no step
    int percent = -1; // 0 to 100, -1 when the step gave none

    bool found() const { return !text.isEmpty(); }

    // A daemon log line: its "init message:" or its "Verifying blocks".
    static StartStep read(const QString& line);
    // The message of the node's answer while it starts: all of it names the step.
    static StartStep from_message(const QString& message);
};
