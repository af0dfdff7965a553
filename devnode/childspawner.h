#pragma once

#include <QString>
#include <QStringList>

// Starts a child of the daemon the way a node runs its notify scripts: on the daemon's own
// standard output and error, in its process group, input from the null device, never waited
// for. args[0] is the program's path; no shell is involved.
class ChildSpawner {
public:
    // The child's process id, or -1 with the reason in error.
    static long long spawn(const QStringList& args, QString* error);
};
