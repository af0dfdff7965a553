#pragma once

// What travels over one guarded child's socket between the dashboard and the node guard's
// keeper of that child, either way. POSIX only.
#include <cerrno>
#include <cstdint>
#include <sys/socket.h>
#include <sys/types.h>

struct GuardMessage {
    enum Kind : int32_t {
        Started,   // keeper to dashboard: the child runs; pid is its id; value: 0, or the errno
                   // that keeps the keeper from adopting what the child detaches
        Failed,    // keeper to dashboard: it could not be started; value is the errno
        Ended,     // keeper to dashboard: nothing of it runs as the node; value: wait status
        Terminate, // dashboard to keeper: the terminate request to the node
        Kill,      // dashboard to keeper: kill the child and everything it started
        Leftovers, // dashboard to keeper, once ended: what is left gets value ms, then is killed
    };
    int32_t kind = Started;
    int32_t value = 0;
    int64_t pid = 0;

    // False when the other end is gone.
    bool send(int fd) const {
        ssize_t n;
        while ((n = ::send(fd, this, sizeof *this, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
        }
        return n == static_cast<ssize_t>(sizeof *this);
    }
    // 1: a message; 0: the other end is gone; -1: nothing yet (only when wait is false).
    int receive(int fd, bool wait) {
        ssize_t n;
        while ((n = ::recv(fd, this, sizeof *this, wait ? 0 : MSG_DONTWAIT)) < 0 &&
               errno == EINTR) {
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return -1;
        return n == static_cast<ssize_t>(sizeof *this) ? 1 : 0;
    }
};
