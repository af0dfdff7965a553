#pragma once

// The jobs that hold a child and all it starts, so that nothing of it outlives the dashboard
// or its run. Windows only.
#include <QString>

#include <vector>
#include <windows.h>

// How long a killed child, or what is left of its job, may take to be gone. Killing is
// immediate; this bounds waiting on a system that does not carry it out.
constexpr DWORD kill_wait_ms = 2000;

// A job whose processes the system kills once its last handle closes, as this process's
// handles do when it ends, whatever ends it. Null, with error set, when it cannot be made.
HANDLE kill_on_close_job(QString* error);

// Ways of putting a new child into its run's job, the first that works on this system is
// used from then on. A child belongs to a job from birth; Windows before 8 allows no
// nesting, and a job that the dashboard itself was started in may forbid it.
enum JobPlan : int {
    Nested,      // in the dashboard's job, and in the run's job nested inside it
    RunJobAlone, // in the run's job only, which ends it just as well when the dashboard ends
    Breakaway,   // out of the job the dashboard was started in, into the run's job
    Untied,      // in no job of ours: it could outlive the dashboard
};

// The jobs a new child belongs to under plan, outermost first: for Nested the dashboard's,
// then run_job; run_job alone otherwise. Empty, with why set, when the dashboard's job could
// not be made.
std::vector<HANDLE> plan_jobs(JobPlan plan, HANDLE run_job, QString* why);

// Puts a new child, still suspended, into its plan_jobs. Empty when that worked, otherwise
// why not.
QString join_jobs(JobPlan plan, HANDLE process, HANDLE run_job);

// Whether process belongs to job.
bool in_job(HANDLE process, HANDLE job);

// Kills everything in the job and waits at most wait_ms for it to be gone; false when the
// kill failed.
bool end_job(HANDLE job, DWORD wait_ms);
