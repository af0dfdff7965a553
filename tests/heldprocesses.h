#pragma once

// Processes watched until they have ended. On Windows they are held by handle: an id alone
// may be given to another process once its own has ended, and wine hands ids out again soon.
#include "nodedir.h"

#include <QList>

#ifdef Q_OS_WIN
#include <vector>
#endif

class HeldProcesses {
public:
    HeldProcesses() = default;
    HeldProcesses(const HeldProcesses&) = delete;
    HeldProcesses& operator=(const HeldProcesses&) = delete;
    ~HeldProcesses() { release(); }

    // Call while they run.
    void hold(const QList<long long>& pids) {
        release();
        pids_ = pids;
#ifdef Q_OS_WIN
        for (long long pid : pids)
            if (HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)))
                handles_.push_back(h);
#endif
    }

    bool ended() const {
#ifdef Q_OS_WIN
        for (HANDLE h : handles_)
            if (WaitForSingleObject(h, 0) == WAIT_TIMEOUT)
                return false;
#else
        for (long long pid : pids_)
            if (NodeDir::alive(pid))
                return false;
#endif
        return true;
    }

private:
    void release() {
#ifdef Q_OS_WIN
        for (HANDLE h : handles_)
            CloseHandle(h);
        handles_.clear();
#endif
        pids_.clear();
    }

    QList<long long> pids_;
#ifdef Q_OS_WIN
    std::vector<HANDLE> handles_;
#endif
};
