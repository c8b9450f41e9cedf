#pragma once
// Windows job objects for child processes, free of Qt so that they are tested under wine: a child
// runs in a job of its own, so ending the job ends everything the child started, even what has
// outlived its own parent, and closing the job's last handle, as the system does when we exit
// however we exit, ends it too.

namespace varnel::platform::win32 {

// A job's handle (a HANDLE).
using JobHandle = void *;

// A job that ends every process in it once its last handle is closed; null when the system
// refuses one.
[[nodiscard]] JobHandle createKillOnCloseJob();

// Puts a process that was created suspended into the job, then lets it run: its descendants are
// born in the job. The process runs in every case, also with a null job; answers whether it is in
// the job.
bool assignAndResume(JobHandle job, unsigned long processId);

// Ends every process of the job at once; false when the system refused.
bool terminateJob(JobHandle job);

// Releases the handle; with the last one gone the job's processes end.
void closeJob(JobHandle job);

} // namespace varnel::platform::win32
