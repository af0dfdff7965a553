#pragma once

// Keeps a test's or a benchmark's windows off the user's own settings: every Settings made
// from here on reads and writes an INI store under dir instead of the platform's store.
#include <QSettings>
#include <QString>

namespace OwnSettings {

inline void use(const QString& dir) {
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir);
}

} // namespace OwnSettings
