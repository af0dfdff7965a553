#pragma once

#include <QByteArray>
#include <QString>

// A file that only its owner may read or write (mode 0600 on Linux; on Windows a protected
// access list that names the current user alone). It is written whole under path + ".tmp"
// and then renamed over path, so a reader never sees half of it.
class PrivateFile {
public:
    static bool write(const QString& path, const QByteArray& content, QString* error);
};
