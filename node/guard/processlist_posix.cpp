/*
 * Builds snapshots of the process table from /proc and narrows them to what runs below the calling
 * process. The descendant search filters one full scan; the child search reads the kernel's own
 * list and falls back to that scan when the list cannot be opened. Nothing is kept between calls,
 * so a process may end or change its group before the caller acts on an entry.
 */
#include "guard/processlist.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <unistd.h>

std::vector<ProcessList::Entry> ProcessList::all() {
    std::vector<Entry> list;
    DIR* dir = ::opendir("/proc");
    if (!dir)
        return list;
    while (dirent* entry = ::readdir(dir)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        // The process may have ended since its directory entry was read.
        if (fd < 0)
            continue;
        char buffer[1024];
        const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
        ::close(fd);
        if (n <= 0)
            continue;
        buffer[n] = '\0';
        // The command name may hold anything; the fields after its last ')' are plain.
        const char* close = std::strrchr(buffer, ')');
        char state = 0;
        int parent = 0, group = 0;
        if (close && std::sscanf(close + 1, " %c %d %d", &state, &parent, &group) == 3 &&
            state != 'Z')
            list.push_back({pid, parent, group});
    }
    ::closedir(dir);
    return list;
}

std::vector<ProcessList::Entry> ProcessList::descendants() {
    const std::vector<Entry> every = all();
    std::set<pid_t> below{::getpid()};
    std::vector<Entry> found;
    // Passes repeat until one adds nothing, since a child may be listed before its parent: with 9
    // (parent 5) ahead of 5 (parent self), the first pass finds 5, the second 9.
    for (bool grew = true; grew;) {
        grew = false;
        for (const Entry& p : every) {
            if (below.count(p.parent) && !below.count(p.pid)) {
                below.insert(p.pid);
                found.push_back(p);
                grew = true;
            }
        }
    }
    return found;
}

std::vector<ProcessList::Entry> ProcessList::children() {
    const pid_t self = ::getpid();
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task/%d/children", self, self);
    FILE* list = std::fopen(path, "re");
    std::vector<Entry> found;
    if (!list) {
        for (const Entry& p : all())
            if (p.parent == self)
                found.push_back(p);
        return found;
    }
    int pid;
    while (std::fscanf(list, "%d", &pid) == 1) {
        const pid_t group = ::getpgid(pid);
        // A child that is gone by now gives -1 and is left out.
        if (group >= 0)
            found.push_back({pid, self, group});
    }
    std::fclose(list);
    return found;
}
