/*
 * Picks the directory that relative file names start from and joins names to it.
 */
#include "base/resourcepath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString resource_base_dir() {
    // applicationDirPath() needs an application object; before one exists, the working directory
    // is used.
    if (QCoreApplication::instance() != nullptr) {
        const QString app_dir = QCoreApplication::applicationDirPath();
        if (QFileInfo::exists(QDir(app_dir).filePath(QStringLiteral("vedivuzo.exe"))))
            return app_dir;
    }
    return QDir::current().absolutePath();
}

QString resource_path(const QString& relative) {
    return QDir::cleanPath(QDir(resource_base_dir()).filePath(relative));
}
