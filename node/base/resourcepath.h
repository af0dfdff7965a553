#pragma once

#include <QString>

// The directory the program's files ship in: beside the executable when the node daemon
// stands there (an installed package), otherwise the current working directory.
QString resource_base_dir();

// Joins a relative name written with "/" ("images/qnllogo.png") to the resource base directory.
QString resource_path(const QString& relative);
