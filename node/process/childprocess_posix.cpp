#include "process/childprocess.h"

#include "guard/childexec.h"
#include "guard/guardmessage.h"
#include "guard/nodeguard.h"

#include <QByteArray>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct ChildProcess::Impl {
    std::mutex mutex; // guards pid, reaped, status and group_ended
    pid_t pid = -1;   // also the id of the child's own process group
    bool reaped = false;
    int status = 0;
    bool group_ended = false;
    int out_fd = -1;         // read only by the reading thread; closed in the destructor
    int guard_limit_ms = -1; // set: started through the node guard when it runs
    int job_fd = -1;         // a guarded child's socket to its keeper
    QString untied;          // why a child meant for the guard is not guarded

    // Collects the status if the child has ended (waiting for that when block is set); caller
    // holds the mutex. What is left of the child's group gets the terminate signal first,
    // while the unreaped child still holds the group's id, so it reaches no other group.
    bool collect_locked(bool block) {
        if (pid <= 0 || reaped)
            return reaped;
        if (job_fd >= 0)
            return collect_guarded_locked(block);
        siginfo_t info{};
        int r;
        while ((r = ::waitid(P_PID, static_cast<id_t>(pid), &info,
                             WEXITED | WNOWAIT | (block ? 0 : WNOHANG))) < 0 &&
               errno == EINTR) {
        }
        if (r < 0) {
            // Reaped elsewhere: nothing is known of its status.
            reaped = errno == ECHILD;
            return reaped;
        }
        if (info.si_pid != pid)
            return false;
        ::kill(-pid, SIGTERM);
        int st = 0;
        while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
        reaped = true;
        status = st;
        return true;
    }
    // The keeper has reaped the child and its group's signal; its end without a word
    // counts as a kill.
    bool collect_guarded_locked(bool block) {
        GuardMessage m;
        int r;
        while ((r = m.receive(job_fd, block)) > 0 && m.kind != GuardMessage::Ended) {
        }
        if (r < 0)
            return false;
        reaped = true;
        status = r > 0 ? m.value : SIGKILL;
        return true;
    }
    bool poll_exit_locked() { return collect_locked(false); }

    bool send_locked(int sig) {
        if (pid <= 0 || poll_exit_locked())
            return false;
        if (job_fd >= 0) {
            GuardMessage m;
            m.kind = sig == SIGKILL ? GuardMessage::Kill : GuardMessage::Terminate;
            return m.send(job_fd);
        }
        return ::kill(pid, sig) == 0;
    }

    // Through the guard; false, with untied set, when it cannot take the child.
    bool start_guarded(const std::vector<QByteArray>& argv, int out_w, int err_w, int null_fd,
                       QString* error);
};

namespace {

QString errno_text(const char* what, int err) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(strerror(err)));
}

} // namespace

ChildProcess::ChildProcess() : impl_(new Impl) {}

ChildProcess::~ChildProcess() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (impl_->pid > 0 && !impl_->poll_exit_locked()) {
            impl_->send_locked(SIGKILL);
            impl_->collect_locked(true);
            impl_->reaped = true;
        }
    }
    for (int fd : {impl_->out_fd, impl_->job_fd})
        if (fd >= 0)
            ::close(fd);
}

void ChildProcess::hand_to_guard(int shutdown_limit_ms) {
    impl_->guard_limit_ms = shutdown_limit_ms;
}

bool ChildProcess::start(const QString& program, const QStringList& args, Output mode,
                         QString* error, Console) {
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString& a : args)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    // Every descriptor is close-on-exec so that no other child inherits this pipe and holds
    // its end of stream back.
    int out[2] = {-1, -1};
    int report[2] = {-1, -1};
    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0 || ::pipe2(out, O_CLOEXEC) < 0 || ::pipe2(report, O_CLOEXEC) < 0) {
        const int e = errno;
        for (int fd : {null_fd, out[0], out[1], report[0], report[1]})
            if (fd >= 0)
                ::close(fd);
        *error = errno_text("cannot create pipe", e);
        return false;
    }
    // A larger pipe means fewer wake-ups when the node logs heavily.
    ::fcntl(out[0], F_SETPIPE_SZ, 1 << 20);

    const int err_fd = mode == Output::Merged ? out[1] : null_fd;
    if (impl_->guard_limit_ms >= 0) {
        if (impl_->start_guarded(storage, out[1], err_fd, null_fd, error)) {
            for (int fd : {out[1], report[0], report[1], null_fd})
                ::close(fd);
            if (impl_->pid > 0) {
                impl_->out_fd = out[0];
                return true;
            }
            ::close(out[0]);
            return false;
        }
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
        exec_child(argv.data(), nullptr, out[1], err_fd, null_fd, report[1], parent);

    const int fork_errno = errno;
    ::close(out[1]);
    ::close(report[1]);
    ::close(null_fd);
    if (pid < 0) {
        ::close(out[0]);
        ::close(report[0]);
        *error = errno_text("cannot fork", fork_errno);
        return false;
    }

    int child_errno = 0;
    ssize_t n;
    while ((n = ::read(report[0], &child_errno, sizeof child_errno)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->pid = pid;
    if (n > 0) {
        impl_->collect_locked(true);
        ::close(out[0]);
        *error = errno_text("cannot execute", child_errno);
        return false;
    }
    impl_->out_fd = out[0];
    return true;
}

// Unguarded, the tie is the parent-death signal, which the child sets for itself and which
// cannot fail; it reaches the child alone, and only as the terminate signal.
QString ChildProcess::lifetime_warning() const {
    return impl_->untied;
}

// True once the guard has answered: pid set when the child runs, error set when it could not
// be started.
bool ChildProcess::Impl::start_guarded(const std::vector<QByteArray>& argv, int out_w, int err_w,
                                       int null_fd, QString* error) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        untied = errno_text("no socket for the guard", errno);
        return false;
    }
    const bool sent = NodeGuard::launch(argv, out_w, err_w, null_fd, pair[1], guard_limit_ms);
    ::close(pair[1]);
    GuardMessage reply;
    if (!sent || reply.receive(pair[0], true) <= 0 ||
        (reply.kind != GuardMessage::Started && reply.kind != GuardMessage::Failed)) {
        ::close(pair[0]);
        untied = NodeGuard::failure();
        if (sent && untied.isEmpty())
            untied = QStringLiteral("the guard could not take it");
        return false;
    }
    if (reply.kind == GuardMessage::Failed) {
        ::close(pair[0]);
        *error = errno_text("cannot execute", reply.value);
        return true;
    }
    // Guarded all the same, but a copy that leaves the child's group and session would not be
    // seen: it is neither the node nor ended with it.
    if (reply.value != 0)
        untied = errno_text("a copy of it that detaches itself cannot be followed", reply.value);
    std::lock_guard<std::mutex> lock(mutex);
    pid = static_cast<pid_t>(reply.pid);
    job_fd = pair[0];
    return true;
}

long long ChildProcess::read(char* buffer, long long size, int timeout_ms, QString* error) {
    if (_take_read_fault(error))
        return ReadFailed;
    pollfd p{impl_->out_fd, POLLIN, 0};
    int r;
    while ((r = ::poll(&p, 1, timeout_ms)) < 0 && errno == EINTR) {
    }
    if (r == 0)
        return TimedOut;
    if (r < 0) {
        *error = errno_text("poll", errno);
        return ReadFailed;
    }
    ssize_t n;
    while ((n = ::read(impl_->out_fd, buffer, static_cast<size_t>(size))) < 0 && errno == EINTR) {
    }
    if (n < 0) {
        *error = errno_text("read", errno);
        return ReadFailed;
    }
    return n;
}

bool ChildProcess::terminate() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->send_locked(SIGTERM);
}

bool ChildProcess::kill() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->send_locked(SIGKILL);
}

bool ChildProcess::wait_for_exit(int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(impl_->mutex);
            if (impl_->pid <= 0 || impl_->poll_exit_locked())
                return impl_->reaped;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QThread::msleep(2);
    }
}

void ChildProcess::end_group(int grace_ms) {
    pid_t group;
    int job_fd;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (impl_->pid <= 0 || !impl_->reaped || impl_->group_ended)
            return;
        impl_->group_ended = true;
        group = impl_->pid;
        job_fd = impl_->job_fd;
    }
    // The keeper holds all that is left, in whichever group, and ends once none of it runs.
    if (job_fd >= 0) {
        GuardMessage m;
        m.kind = GuardMessage::Leftovers;
        m.value = grace_ms;
        pollfd p{job_fd, POLLIN, 0};
        if (m.send(job_fd))
            while (::poll(&p, 1, grace_ms + 1000) < 0 && errno == EINTR) {
            }
        return;
    }
    // Members that ended but that nobody reaps still count; they just take the whole grace.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms);
    while (::kill(-group, 0) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(-group, SIGKILL);
            return;
        }
        QThread::msleep(5);
    }
}

bool ChildProcess::has_exited() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->poll_exit_locked();
}

int ChildProcess::exit_code() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (WIFSIGNALED(impl_->status))
        return 128 + WTERMSIG(impl_->status);
    return WEXITSTATUS(impl_->status);
}

long long ChildProcess::pid() const {
    return impl_->pid;
}
