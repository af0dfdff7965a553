#include "guard/guardkeeper.h"

#include "guard/childexec.h"
#include "guard/guardmessage.h"
#include "guard/processlist.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// How long what is left in the group of a node that ended by itself with 0 has to leave that
// group: a daemon's copy may leave it only after the process that started it has ended
// (glibc's daemon(), `setsid -f`). Until then it is neither the node nor left behind.
constexpr int settle_ms = 1000;
constexpr int settle_look_ms = 20;
// Once nothing of the node runs and the dashboard has gone: what is left gets this long on
// the terminate signal, then it is killed.
constexpr int leftover_grace_ms = 5000;

std::vector<char*> pointers(std::vector<QByteArray>& strings) {
    std::vector<char*> list;
    for (QByteArray& s : strings)
        list.push_back(s.data());
    list.push_back(nullptr);
    return list;
}

} // namespace

void GuardKeeper::run(const Job& job, const Handles& handles) {
    // Nothing but the end of the dashboard, or of the child, ends the keeper.
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE})
        ::signal(sig, SIG_IGN);
    ::signal(SIGCHLD, SIG_DFL);
    // Whatever the child leaves behind, a copy that detached itself included, is adopted here.
    const int subreaper_errno = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0 ? 0 : errno;
    sigset_t child_signal;
    sigemptyset(&child_signal);
    sigaddset(&child_signal, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &child_signal, nullptr);

    GuardKeeper keeper(handles.job_fd, job.limit_ms);
    keeper.signal_fd_ = ::signalfd(-1, &child_signal, SFD_CLOEXEC | SFD_NONBLOCK);

    std::vector<QByteArray> argv = job.argv;
    std::vector<QByteArray> env = job.env;
    const std::vector<char*> args = pointers(argv);
    const std::vector<char*> envp = pointers(env);
    int report[2] = {-1, -1};
    const pid_t self = ::getpid();
    pid_t pid = -1;
    if (::chdir(job.dir.constData()) == 0 && ::pipe2(report, O_CLOEXEC) == 0)
        pid = ::fork();
    if (pid == 0)
        exec_child(args.data(), envp.data(), handles.out_fd, handles.err_fd, handles.null_fd,
                   report[1], self);
    const int fork_errno = errno;
    for (int fd : {handles.out_fd, handles.err_fd, handles.null_fd, report[1]})
        if (fd >= 0)
            ::close(fd);

    GuardMessage reply;
    int child_errno = 0;
    if (pid < 0) {
        child_errno = fork_errno;
    } else {
        ssize_t n;
        while ((n = ::read(report[0], &child_errno, sizeof child_errno)) < 0 && errno == EINTR) {
        }
        if (n <= 0)
            child_errno = 0;
    }
    if (pid < 0 || child_errno != 0) {
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
        reply.kind = GuardMessage::Failed;
        reply.value = child_errno;
        reply.send(keeper.job_fd_);
        _exit(0);
    }
    ::close(report[0]);
    reply.kind = GuardMessage::Started;
    reply.pid = pid;
    reply.value = subreaper_errno;
    reply.send(keeper.job_fd_);
    keeper.nodes_.insert(pid);
    keeper.serve();
    _exit(0);
}

void GuardKeeper::serve() {
    for (;;) {
        reap();
        settle();
        if (nodes_.empty() && settling_.empty() && !ended_sent_) {
            ended_sent_ = true;
            GuardMessage ended;
            ended.kind = GuardMessage::Ended;
            ended.value = last_status_;
            if (job_fd_ >= 0)
                ended.send(job_fd_);
            else
                end_leftovers(leftover_grace_ms);
        }
        if ((ended_sent_ || job_fd_ < 0) && !has_children())
            return;
        const auto now = std::chrono::steady_clock::now();
        if (deadline_set_ && now >= deadline_) {
            kill_all();
            continue;
        }
        // Without a signal descriptor, ended children are looked for every 50 ms; a process
        // leaving its group sends no signal at all.
        int timeout = !settling_.empty() ? settle_look_ms : signal_fd_ < 0 ? 50 : -1;
        if (deadline_set_) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - now).count();
            timeout =
                static_cast<int>(timeout < 0 ? left + 1 : std::min<long long>(timeout, left + 1));
        }
        pollfd fds[2] = {{signal_fd_, POLLIN, 0}, {job_fd_, POLLIN, 0}};
        const int r = ::poll(fds, job_fd_ >= 0 ? 2 : 1, timeout);
        if (r < 0 && errno != EINTR)
            return;
        signalfd_siginfo info;
        while (::read(signal_fd_, &info, sizeof info) > 0) {
        }
        if (r > 0 && job_fd_ >= 0 && fds[1].revents != 0)
            on_request();
    }
}

// Collects every child that has ended. A node's group gets the terminate signal while the
// node is still unreaped, so that the signal reaches no other group; unless the node ended
// by itself with 0, unasked: its group may hold its copy on the way out of it.
void GuardKeeper::reap() {
    bool node_ended = false;
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 || info.si_pid == 0)
            break;
        const pid_t pid = info.si_pid;
        const bool node = nodes_.erase(pid) > 0;
        const bool clean = info.si_code == CLD_EXITED && info.si_status == 0;
        const bool settles = node && !killing_ && clean && !terminating_;
        if (node && !killing_ && !settles)
            ::kill(-pid, SIGTERM);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (node) {
            last_status_ = status;
            ended_groups_.insert(pid);
            node_ended = true;
        }
        if (settles) {
            settling_.insert(pid);
            settle_deadline_ =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(settle_ms);
        }
    }
    if (node_ended && !killing_)
        adopt_detached();
}

// While ended nodes' groups settle: whoever leaves them is the node, and once none is on
// its way out any more, or the time is up, what stays in them is left behind and gets the
// terminate signal. Members are found below this process: the group's own id may be
// another's by now.
void GuardKeeper::settle() {
    if (settling_.empty())
        return;
    // Looked at before the adoption: one that leaves in between is adopted, not missed.
    const std::vector<ProcessList::Entry> below = ProcessList::descendants();
    adopt_detached();
    const bool waiting = std::any_of(
        below.begin(), below.end(), [this](const auto& p) { return settling_.count(p.group) > 0; });
    if (waiting && !terminating_ && std::chrono::steady_clock::now() < settle_deadline_)
        return;
    for (const ProcessList::Entry& p : below)
        if (settling_.count(p.group) && settling_.count(::getpgid(p.pid)))
            ::kill(p.pid, SIGTERM);
    settling_.clear();
    adopt_detached();
}

// A process of the child's that left the groups of the nodes that have ended detached
// itself: it is the node now, and the child has not ended while it runs.
void GuardKeeper::adopt_detached() {
    for (const ProcessList::Entry& p : ProcessList::children()) {
        if (nodes_.count(p.pid) || ended_groups_.count(p.group))
            continue;
        nodes_.insert(p.pid);
        // Asked to stop already: the detached node is asked too.
        if (terminating_)
            ::kill(p.pid, SIGTERM);
    }
}

void GuardKeeper::on_request() {
    GuardMessage request;
    const int r = request.receive(job_fd_, false);
    if (r < 0)
        return;
    if (r == 0) {
        on_dashboard_gone();
        return;
    }
    if (request.kind == GuardMessage::Terminate) {
        terminate_nodes();
    } else if (request.kind == GuardMessage::Kill) {
        kill_all();
    } else if (request.kind == GuardMessage::Leftovers) {
        end_leftovers(request.value);
    }
}

void GuardKeeper::set_deadline(int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    if (!deadline_set_ || deadline < deadline_)
        deadline_ = deadline;
    deadline_set_ = true;
}

// However the dashboard ended: the node is asked to stop, and given the limit to do so. Once
// it has ended, what it left is ended as after a stop.
void GuardKeeper::on_dashboard_gone() {
    ::close(job_fd_);
    job_fd_ = -1;
    if (ended_sent_) {
        end_leftovers(leftover_grace_ms);
        return;
    }
    terminate_nodes();
    set_deadline(limit_ms_);
}

void GuardKeeper::terminate_nodes() {
    terminating_ = true;
    for (pid_t pid : nodes_)
        ::kill(pid, SIGTERM);
}

// Nothing of the node runs: whatever is left below, in its groups, its sessions or elsewhere,
// gets the terminate signal, and grace_ms later the kill.
void GuardKeeper::end_leftovers(int grace_ms) {
    for (const ProcessList::Entry& p : ProcessList::descendants())
        ::kill(p.pid, SIGTERM);
    set_deadline(grace_ms);
}

// Until nothing is left below: what a killed process had started is adopted here, and
// killed in the next round.
void GuardKeeper::kill_all() {
    killing_ = true;
    for (;;) {
        // Every process the child started is below: what is orphaned below a subreaper is
        // adopted by it.
        for (const ProcessList::Entry& p : ProcessList::descendants())
            ::kill(p.pid, SIGKILL);
        reap();
        if (!has_children())
            break;
        ::usleep(1000);
    }
    nodes_.clear();
    settling_.clear();
    killing_ = false;
}

bool GuardKeeper::has_children() const {
    siginfo_t info{};
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}
