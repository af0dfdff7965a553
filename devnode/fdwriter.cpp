/*
 * Hands bytes to plain write calls until all are out or one fails; write_repeated() sends one
 * filled block through write_all() as often as needed.
 */
#include "fdwriter.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

void FdWriter::binary_std_streams() {
#ifdef _WIN32
    _setmode(STDOUT_FILENO, _O_BINARY);
    _setmode(STDERR_FILENO, _O_BINARY);
#endif
}

bool FdWriter::write_all(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            // A signal came before any byte was taken, so the same write is tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        // A pipe may take only part of the data; the loop goes on with the rest.
        data += n;
        size -= n;
    }
    return true;
}

bool FdWriter::write_repeated(int fd, char byte, qint64 count) {
    static const qint64 chunk_size = 1 << 20;
    const QByteArray chunk(static_cast<int>(std::min(count, chunk_size)), byte);
    while (count > 0) {
        const qint64 n = std::min<qint64>(count, chunk.size());
        if (!write_all(fd, chunk.constData(), n))
            return false;
        count -= n;
    }
    return true;
}
