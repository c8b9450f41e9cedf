/*
 * Wraps Win32 job objects for children. The calls go createKillOnCloseJob, then assignAndResume
 * for a process started suspended, then terminateJob or closeJob. The child is resumed only after
 * assignment, so its first instruction already runs inside the job.
 */
#include "platform/win32/job_object.h"

#include <windows.h>

#include <tlhelp32.h>

namespace varnel::platform::win32 {

namespace {

// A process created suspended has exactly one thread, stopped before its first instruction.
void resumeThreadsOf(DWORD processId)
{
    // The snapshot holds every thread in the system, so entries are filtered by owner below.
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    THREADENTRY32 entry {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != processId)
            continue;
        if (const HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID)) {
            ResumeThread(thread);
            CloseHandle(thread);
        }
    }
    CloseHandle(snapshot);
}

} // namespace

JobHandle createKillOnCloseJob()
{
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

bool assignAndResume(JobHandle job, unsigned long processId)
{
    if (processId == 0)
        return false;
    bool assigned = false;
    if (job) {
        // If the process cannot be opened or assigned, it stays outside the job but is still
        // resumed.
        if (const HANDLE process = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, processId)) {
            assigned = AssignProcessToJobObject(static_cast<HANDLE>(job), process) != FALSE;
            CloseHandle(process);
        }
    }
    // Runs even when assignment failed, so a suspended child is never left stopped.
    resumeThreadsOf(processId);
    return assigned;
}

bool terminateJob(JobHandle job)
{
    // Each process of the job ends with exit code 1.
    return job && TerminateJobObject(static_cast<HANDLE>(job), 1) != FALSE;
}

void closeJob(JobHandle job)
{
    if (job)
        CloseHandle(static_cast<HANDLE>(job));
}

} // namespace varnel::platform::win32
