/*
 * Makes, finds and deletes the cookie of a data directory; create() returns the same text that
 * read() later gets from the file, so daemon and client hold equal credentials.
 */
#include "cookiefile.h"

#include "privatefile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

QString CookieFile::path(const QString& datadir) {
    return QDir(datadir).absoluteFilePath(QStringLiteral(".cookie"));
}

QByteArray CookieFile::create(const QString& datadir, QString* error) {
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray secret =
        QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex();
    const QByteArray content = "__cookie__:" + secret;

    // The content is never empty, so an empty return can only mean a failed write.
    if (!PrivateFile::write(path(datadir), content, error))
        return QByteArray();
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
