#pragma once

#include <QByteArray>
#include <QString>

// The RPC credentials file "<datadir>/.cookie": "__cookie__:<64 hex>", readable by its
// owner only (see PrivateFile). The daemon writes it at start and removes it at a clean exit.
class CookieFile {
public:
    static QString path(const QString& datadir);
    // Writes a fresh random cookie; returns the "user:password" text, empty on failure.
    static QByteArray create(const QString& datadir, QString* error);
    // The "user:password" text, empty when there is no cookie.
    static QByteArray read(const QString& datadir);
    static void remove(const QString& datadir);
};
