#pragma once

#include <QtGlobal>

// Writes one flood UpdateTip line straight into a buffer, with no allocation, so that a
// flood is limited by the pipe's reader and not by its own formatting. Same layout as
// ChainFormat::update_tip; everything derives from the height alone.
class FloodLine {
public:
    static constexpr int max_size = 320;
    // Writes the line and its "\n"; returns the number of bytes written.
    static int write(qint64 height, qint64 headers, char* out);
};
