#include "ui/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace {
const QString run_key =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString run_value = QStringLiteral("Quarnel Node");
const QString failed = QStringLiteral("❌ Could not change starting at login.");
} // namespace

QString Autostart::entry_path() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/quarnel-node.desktop");
}

// Quoting first, then the string escapes, as a reader undoes them in the other order.
QString Autostart::exec_argument(const QString& program) {
    QString quoted = QStringLiteral("\"");
    for (QChar ch : program) {
        if (ch == QLatin1Char('"') || ch == QLatin1Char('`') || ch == QLatin1Char('$') ||
            ch == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        else if (ch == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += ch;
    }
    quoted += QLatin1Char('"');
    QString escaped;
    for (QChar ch : quoted) {
        if (ch == QLatin1Char('\\'))
            escaped += QStringLiteral("\\\\");
        else if (ch == QLatin1Char('\n'))
            escaped += QStringLiteral("\\n");
        else if (ch == QLatin1Char('\r'))
            escaped += QStringLiteral("\\r");
        else if (ch == QLatin1Char('\t'))
            escaped += QStringLiteral("\\t");
        else
            escaped += ch;
    }
    return escaped;
}

#ifdef Q_OS_WIN
QString Autostart::enable(const QString& program) {
    QSettings run(run_key, QSettings::NativeFormat);
    run.setValue(run_value,
                 QLatin1Char('"') + QDir::toNativeSeparators(program) + QLatin1Char('"'));
    run.sync();
    return run.status() == QSettings::NoError ? QString() : failed;
}

QString Autostart::disable() {
    QSettings run(run_key, QSettings::NativeFormat);
    run.remove(run_value);
    run.sync();
    return run.status() == QSettings::NoError ? QString() : failed;
}

bool Autostart::enabled() {
    return QSettings(run_key, QSettings::NativeFormat).contains(run_value);
}
#else
QString Autostart::enable(const QString& program) {
    const QString path = entry_path();
    if (!QDir().mkpath(QFileInfo(path).path()))
        return failed;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed;
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=Quarnel Node\n"
                                         "Exec=") +
                          exec_argument(program) + QStringLiteral("\nTerminal=false\n");
    file.write(entry.toUtf8());
    return file.commit() ? QString() : failed;
}

QString Autostart::disable() {
    QFile file(entry_path());
    return !file.exists() || file.remove() ? QString() : failed;
}

bool Autostart::enabled() {
    return QFile::exists(entry_path());
}
#endif
