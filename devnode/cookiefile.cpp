#include "cookiefile.h"

#include "fdwriter.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString CookieFile::path(const QString& datadir) {
    return QDir(datadir).absoluteFilePath(QStringLiteral(".cookie"));
}

QByteArray CookieFile::create(const QString& datadir, QString* error) {
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray secret =
        QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex();
    const QByteArray content = "__cookie__:" + secret;

    // Written under a temporary name and renamed, so a client never reads half a cookie.
    const QByteArray final_path = QFile::encodeName(path(datadir));
    const QByteArray temp_path = final_path + ".tmp";
    const int fd = ::open(temp_path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return QByteArray();
    }
    // The mode given to open() does not apply to a file that already existed.
    const bool written = ::fchmod(fd, 0600) == 0 && FdWriter::write_all(fd, content);
    const int saved = errno;
    ::close(fd);
    if (!written || ::rename(temp_path.constData(), final_path.constData()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(written ? errno : saved));
        ::unlink(temp_path.constData());
        return QByteArray();
    }
    return content;
}

QByteArray CookieFile::read(const QString& datadir) {
    QFile file(path(datadir));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll().trimmed();
}

void CookieFile::remove(const QString& datadir) {
    QFile::remove(path(datadir));
}
