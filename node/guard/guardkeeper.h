#pragma once

// The keeper of one guarded child, a process forked by the node guard: it starts the child,
// tells the dashboard when it has ended, passes the dashboard's requests on, and ends all the
// child started once the dashboard has gone. POSIX only.
#include <QByteArray>

#include <chrono>
#include <set>
#include <sys/types.h>
#include <vector>

class GuardKeeper {
public:
    // What the dashboard asks for: the child's command line, and the working directory and
    // environment the dashboard has at that moment.
    struct Job {
        std::vector<QByteArray> argv, env;
        QByteArray dir;
        int limit_ms = 0; // the clean-shutdown limit once the dashboard has gone
    };
    struct Handles {
        int out_fd, err_fd, null_fd; // the child's standard handles
        int job_fd;                  // the socket to the dashboard
    };

    // Never returns: the process ends with the child's last process.
    [[noreturn]] static void run(const Job& job, const Handles& handles);

private:
    GuardKeeper(int job_fd, int limit_ms) : job_fd_(job_fd), limit_ms_(limit_ms) {}

    void serve();
    void reap();
    void settle();
    void adopt_detached();
    void on_request();
    void on_dashboard_gone();
    void set_deadline(int ms);
    void terminate_nodes();
    void end_leftovers(int grace_ms);
    void kill_all();
    bool has_children() const;

    int job_fd_;
    const int limit_ms_;
    int signal_fd_ = -1;
    // The processes that count as the node: the child, then any process of its own that
    // left the groups of those that ended (a node that detached itself).
    std::set<pid_t> nodes_;
    // Groups of nodes that have ended: what is left in them is left behind, not the node.
    std::set<pid_t> ended_groups_;
    // Groups of nodes that ended by themselves with 0, whose members may still be leaving
    // them to go on as the node, until settle_deadline_.
    std::set<pid_t> settling_;
    std::chrono::steady_clock::time_point settle_deadline_{};
    int last_status_ = 0;
    bool ended_sent_ = false;
    bool killing_ = false;
    bool terminating_ = false; // the node has been asked to stop
    std::chrono::steady_clock::time_point deadline_{};
    bool deadline_set_ = false;
};
