#include "process/windowsjob.h"

#include "process/windowserror.h"

namespace {

// The dashboard's own job, which every run's job is nested in where Windows allows it.
// Set up once; when it can't be, the reason is kept.
struct DashboardJob {
    HANDLE job = nullptr;
    QString error;

    DashboardJob() { job = kill_on_close_job(&error); }

    static DashboardJob& instance() {
        static DashboardJob j;
        return j;
    }
};

// Whether the job still holds a process that has not ended.
bool job_busy(HANDLE job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
    return QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info,
                                     nullptr) &&
           info.ActiveProcesses > 0;
}

} // namespace

HANDLE kill_on_close_job(QString* error) {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) {
        *error = last_error("cannot create a job");
        return nullptr;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info)) {
        *error = last_error("cannot set up a job");
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

std::vector<HANDLE> plan_jobs(JobPlan plan, HANDLE run_job, QString* why) {
    if (plan != Nested)
        return {run_job};
    const DashboardJob& d = DashboardJob::instance();
    if (!d.job) {
        *why = d.error;
        return {};
    }
    return {d.job, run_job};
}

QString join_jobs(JobPlan plan, HANDLE process, HANDLE run_job) {
    QString why;
    const std::vector<HANDLE> jobs = plan_jobs(plan, run_job, &why);
    if (jobs.empty())
        return why;
    for (HANDLE job : jobs)
        if (!AssignProcessToJobObject(job, process))
            return last_error("cannot add it to a kill-on-close job");
    return QString();
}

bool in_job(HANDLE process, HANDLE job) {
    BOOL in = FALSE;
    return IsProcessInJob(process, job, &in) && in;
}

bool end_job(HANDLE job, DWORD wait_ms) {
    if (!TerminateJobObject(job, 1))
        return false;
    const ULONGLONG deadline = GetTickCount64() + wait_ms;
    while (job_busy(job) && GetTickCount64() < deadline)
        Sleep(2);
    return true;
}
