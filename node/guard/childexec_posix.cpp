#include "guard/childexec.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

[[noreturn]] void report_and_exit(int report_fd) {
    const int e = errno;
    (void)!::write(report_fd, &e, sizeof e);
    _exit(127);
}

// Everything but the standard handles closes on exec; the report pipe already does.
void close_others_on_exec() {
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    const long max = ::sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (max > 0 && max < 65536 ? max : 65536); ++fd)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

} // namespace

void exec_child(char* const* argv, char* const* envp, int out_fd, int err_fd, int null_fd,
                int report_fd, pid_t parent) {
    // An ignored signal stays ignored across exec: the node must hear its terminate request
    // even where its starter ignores it.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP)
            ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // A group of its own holds whatever the child starts, so that it can be ended with it.
    // Terminal signals then no longer reach the child; the death signal below still does.
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        _exit(127);
    if (::dup2(null_fd, STDIN_FILENO) < 0 || ::dup2(out_fd, STDOUT_FILENO) < 0 ||
        ::dup2(err_fd, STDERR_FILENO) < 0)
        report_and_exit(report_fd);
    close_others_on_exec();
    if (envp)
        ::execve(argv[0], argv, envp);
    else
        ::execv(argv[0], argv);
    report_and_exit(report_fd);
}
