#pragma once

#include <QByteArray>

// Unbuffered writes straight to a file descriptor, so that every line reaches a pipe
// reader the moment it is written and nothing waits in a stdio buffer.
class FdWriter {
public:
    static bool write_all(int fd, const char* data, qint64 size);
    static bool write_all(int fd, const QByteArray& bytes) {
        return write_all(fd, bytes.constData(), bytes.size());
    }
    // Standard output and error pass bytes through unchanged (Windows would turn LF into
    // CR LF); call once at the start of main.
    static void binary_std_streams();
    // Writes count copies of byte in large chunks without building them all in memory.
    static bool write_repeated(int fd, char byte, qint64 count);
};
