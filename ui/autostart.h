#pragma once

#include <QString>

// Starting the dashboard at login: an XDG autostart entry on Linux, the per-user Run key on
// Windows. Each call returns an empty string, or the console line that says what failed.
namespace Autostart {

QString enable(const QString& program);
QString disable();
bool enabled();
// Where the entry lives on Linux, under the user's config folder.
QString entry_path();
// The program as a desktop entry's Exec line writes it: one quoted argument, escaped so that
// no character of the path means anything to the launcher.
QString exec_argument(const QString& program);

} // namespace Autostart
