#pragma once

// The child's side of a fork, up to the program's start. POSIX only.
#include <sys/types.h>

// Runs argv[0] in a process group of its own, with envp as its environment (this process's
// when null) and the three standard handles given, the
// default disposition for every signal, no blocked signal and no other descriptor. It is
// sent SIGTERM when its parent ends; if the parent has already ended it does not start. A
// failure writes errno to report_fd. Only async-signal-safe calls: the parent may have threads.
[[noreturn]] void exec_child(char* const* argv, char* const* envp, int out_fd, int err_fd,
                             int null_fd, int report_fd, pid_t parent);
