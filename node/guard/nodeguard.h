#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Keeps the node from outliving the dashboard on Linux, however the dashboard ends, a kill
// included. A small process forked before any thread exists starts the children handed to
// it (ChildProcess::hand_to_guard), each under a keeper of its own that is the child
// subreaper of everything the child starts: whatever detaches itself is adopted by the keeper
// and stays in sight. When the dashboard dies, each keeper sends its node the terminate
// request; once the node has ended, what it left gets the terminate signal and 5 s later the
// kill, and once the clean-shutdown limit has passed all that is left is killed.
// The guard ends with the dashboard; each keeper ends with the last process of its child.
// On Windows the dashboard's job object does this, and start() does nothing.
class NodeGuard {
public:
    // Call first in main, while the program has one thread: the guard is a fork of it.
    static void start();
    // Empty while the guard serves or when it was never started; otherwise why children
    // handed to it are not guarded.
    static QString failure();

#ifndef _WIN32
    // Hands argv to the guard with the child's three standard handles and this process's
    // end of the child's own socket (socketpair, SOCK_SEQPACKET); limit_ms is the
    // clean-shutdown limit should the dashboard die. False when no guard takes it.
    static bool launch(const std::vector<QByteArray>& argv, int out_fd, int err_fd, int null_fd,
                       int job_fd, int limit_ms);
#endif
};
