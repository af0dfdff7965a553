#include "guard/nodeguard.h"

#include "guard/guardkeeper.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char** environ;

namespace {

// The dashboard's side; control_fd is written once, before any thread exists.
int control_fd = -1;
bool started = false;
QString failure_text;
std::mutex launch_mutex; // one request at a time on the control socket

constexpr int kHandles = 4; // out, err, null, job
constexpr size_t kRequestMax = 256 * 1024;

QString errno_text(const char* what, int err) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(strerror(err)));
}

// One request: three numbers (the limit, how many arguments, how many environment entries),
// then the directory, the arguments and the environment as NUL-terminated strings; the
// handles ride along.
bool parse(const char* p, const char* end, GuardKeeper::Job* job) {
    int32_t counts[3];
    if (end - p < static_cast<ptrdiff_t>(sizeof counts))
        return false;
    std::memcpy(counts, p, sizeof counts);
    p += sizeof counts;
    job->limit_ms = counts[0];
    std::vector<QByteArray> strings;
    while (p < end) {
        const char* nul = static_cast<const char*>(std::memchr(p, '\0', end - p));
        if (!nul)
            return false;
        strings.emplace_back(p, static_cast<int>(nul - p));
        p = nul + 1;
    }
    if (counts[1] < 1 || counts[2] < 0 ||
        strings.size() != 1 + static_cast<size_t>(counts[1]) + static_cast<size_t>(counts[2]))
        return false;
    job->dir = strings[0];
    job->argv.assign(strings.begin() + 1, strings.begin() + 1 + counts[1]);
    job->env.assign(strings.begin() + 1 + counts[1], strings.end());
    return true;
}

[[noreturn]] void serve(int fd) {
    static char buffer[kRequestMax];
    for (;;) {
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kHandles)];
        iovec io{buffer, sizeof buffer};
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        ssize_t n;
        while ((n = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
        }
        if (n <= 0)
            _exit(0); // the dashboard has ended; each keeper goes on by itself
        const cmsghdr* c = CMSG_FIRSTHDR(&message);
        if (!c || c->cmsg_type != SCM_RIGHTS || c->cmsg_len != CMSG_LEN(sizeof(int) * kHandles))
            continue;
        int handles[kHandles];
        std::memcpy(handles, CMSG_DATA(c), sizeof handles);
        GuardKeeper::Job job;
        const pid_t keeper = parse(buffer, buffer + n, &job) ? ::fork() : -1;
        if (keeper == 0) {
            ::close(fd);
            GuardKeeper::run(job, {handles[0], handles[1], handles[2], handles[3]});
        }
        // Without a keeper the job's socket closes here, which the dashboard reads as a
        // failed start.
        for (int h : handles)
            ::close(h);
    }
}

[[noreturn]] void run_guard(int fd) {
    // Its own group keeps a terminal's signals to the dashboard's group away; nothing but
    // the dashboard's end ends it.
    ::setpgid(0, 0);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
        ::signal(sig, SIG_IGN);
    ::signal(SIGCHLD, SIG_IGN); // keepers are reaped by the system
    ::prctl(PR_SET_NAME, "quarnel-guard");
    // It holds none of the dashboard's descriptors: a pipe the dashboard writes to reaches
    // its end when the dashboard does.
    const int control = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int null_fd = ::open("/dev/null", O_RDWR);
    for (int std_fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (null_fd != std_fd)
            ::dup2(null_fd, std_fd);
    const auto top = static_cast<unsigned>(control);
    if ((top > 3 && ::syscall(SYS_close_range, 3U, top - 1, 0U) != 0) ||
        ::syscall(SYS_close_range, top + 1, ~0U, 0U) != 0) {
        const long max = ::sysconf(_SC_OPEN_MAX);
        for (int other = 3; other < (max > 0 && max < 65536 ? max : 65536); ++other)
            if (other != control)
                ::close(other);
    }
    serve(control);
}

} // namespace

void NodeGuard::start() {
    if (started)
        return;
    started = true;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        failure_text = errno_text("cannot create the guard's socket", errno);
        return;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pair[0]);
        run_guard(pair[1]);
    }
    const int fork_errno = errno;
    ::close(pair[1]);
    if (pid < 0) {
        ::close(pair[0]);
        failure_text = errno_text("cannot fork the guard", fork_errno);
        return;
    }
    control_fd = pair[0];
}

QString NodeGuard::failure() {
    std::lock_guard<std::mutex> lock(launch_mutex);
    return failure_text;
}

bool NodeGuard::launch(const std::vector<QByteArray>& argv, int out_fd, int err_fd, int null_fd,
                       int job_fd, int limit_ms) {
    // The child runs where the dashboard runs now, with the environment it has now.
    char dir[4096];
    if (!::getcwd(dir, sizeof dir))
        return false;
    int32_t env_count = 0;
    QByteArray env;
    for (char** e = environ; *e; ++e, ++env_count)
        env.append(*e).append('\0');
    const int32_t counts[3] = {limit_ms, static_cast<int32_t>(argv.size()), env_count};
    QByteArray request(reinterpret_cast<const char*>(counts), sizeof counts);
    request.append(dir).append('\0');
    for (const QByteArray& a : argv)
        request.append(a.constData()).append('\0');
    request.append(env);
    std::lock_guard<std::mutex> lock(launch_mutex);
    if (control_fd < 0)
        return false;
    if (static_cast<size_t>(request.size()) > kRequestMax) {
        failure_text = QStringLiteral("the command line is too long for the guard");
        return false;
    }
    iovec io{request.data(), static_cast<size_t>(request.size())};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kHandles)] = {};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int) * kHandles);
    const int handles[kHandles] = {out_fd, err_fd, null_fd, job_fd};
    std::memcpy(CMSG_DATA(c), handles, sizeof handles);
    ssize_t n;
    while ((n = ::sendmsg(control_fd, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    if (n == request.size())
        return true;
    failure_text = QStringLiteral("the guard has ended");
    ::close(control_fd);
    control_fd = -1;
    return false;
}
