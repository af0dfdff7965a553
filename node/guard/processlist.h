#pragma once

// The system's live processes as /proc shows them (zombies left out). Linux only; for the
// node guard's keeper, which must find what the node left behind.
#include <sys/types.h>
#include <vector>

class ProcessList {
public:
    struct Entry {
        pid_t pid, parent, group;
    };

    static std::vector<Entry> all();
    // Every process below this one, through their parents.
    static std::vector<Entry> descendants();
    // This process's children, read from its one thread's list where the system keeps one.
    static std::vector<Entry> children();
};
