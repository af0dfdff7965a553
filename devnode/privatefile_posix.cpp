/*
 * Replaces a file through a temporary one beside it, and on a failure after the open removes the
 * temporary file and leaves the old target as it was.
 */
#include "privatefile.h"

#include "fdwriter.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool PrivateFile::write(const QString& path, const QByteArray& content, QString* error) {
    const QByteArray final_path = QFile::encodeName(path);
    const QByteArray temp_path = final_path + ".tmp";
    const int fd = ::open(temp_path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // The mode given to open() does not apply to a file that already existed.
    const bool written = ::fchmod(fd, 0600) == 0 && FdWriter::write_all(fd, content);
    // Kept because close() may overwrite errno. If the write succeeded and rename() failed, the
    // current errno is the one to report instead.
    const int saved = errno;
    ::close(fd);
    if (!written || ::rename(temp_path.constData(), final_path.constData()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(written ? errno : saved));
        ::unlink(temp_path.constData());
        return false;
    }
    return true;
}
