// A child's job ends everything the child started, also what outlived the child itself, and ends
// it all when its handle closes. The children are this test program again, started with
// --job-child: "sleep" waits, "spawn" starts a sleeping grandchild, prints its id and waits,
// "spawn-and-exit" does the same and exits at once.
#ifdef _WIN32

#include "platform/win32/job_object.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace varnel::platform::win32;

namespace {

std::wstring selfPath()
{
    wchar_t self[MAX_PATH] {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return self;
}

// Starts this program as a job child, suspended unless told otherwise, its output to the pipe.
PROCESS_INFORMATION startChild(const wchar_t *mode, HANDLE output, DWORD flags = CREATE_SUSPENDED)
{
    std::wstring line = L"\"" + selfPath() + L"\" --job-child " + mode;
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process {};
    const BOOL started
        = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup, &process);
    EXPECT_TRUE(started) << GetLastError();
    if (started)
        CloseHandle(process.hThread);
    return process;
}

struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;

    Pipe()
    {
        SECURITY_ATTRIBUTES inheritable {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        CreatePipe(&read, &write, &inheritable, 0);
        SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    }
    ~Pipe()
    {
        closeWrite();
        CloseHandle(read);
    }
    void closeWrite()
    {
        if (write)
            CloseHandle(write);
        write = nullptr;
    }

    // The first line the child wrote: the grandchild's id.
    DWORD readId()
    {
        std::string text;
        char c = 0;
        DWORD got = 0;
        while (ReadFile(read, &c, 1, &got, nullptr) && got == 1 && c != '\n')
            text += c;
        return static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, 10));
    }
};

bool endsWithin(HANDLE process, DWORD milliseconds)
{
    return WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0;
}

HANDLE openForWaiting(DWORD id)
{
    return OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, id);
}

bool inJob(HANDLE process, JobHandle job)
{
    BOOL result = FALSE;
    return IsProcessInJob(process, static_cast<HANDLE>(job), &result) && result;
}

TEST(JobObject, ClosingTheJobEndsTheChildAndWhatItStarted)
{
    Pipe pipe;
    const JobHandle job = createKillOnCloseJob();
    ASSERT_NE(job, nullptr);
    const PROCESS_INFORMATION child = startChild(L"spawn", pipe.write);
    pipe.closeWrite();
    ASSERT_TRUE(assignAndResume(job, child.dwProcessId));
    EXPECT_TRUE(inJob(child.hProcess, job));
    // It runs: it started its grandchild, which was born in the job.
    const DWORD grandchildId = pipe.readId();
    ASSERT_NE(grandchildId, 0u);
    const HANDLE grandchild = openForWaiting(grandchildId);
    ASSERT_NE(grandchild, nullptr);
    EXPECT_TRUE(inJob(grandchild, job));
    EXPECT_FALSE(endsWithin(child.hProcess, 200));

    closeJob(job);
    EXPECT_TRUE(endsWithin(child.hProcess, 10000));
    EXPECT_TRUE(endsWithin(grandchild, 10000));
    CloseHandle(grandchild);
    CloseHandle(child.hProcess);
}

TEST(JobObject, EndingTheJobReachesAGrandchildWhoseParentHasGone)
{
    Pipe pipe;
    const JobHandle job = createKillOnCloseJob();
    ASSERT_NE(job, nullptr);
    const PROCESS_INFORMATION child = startChild(L"spawn-and-exit", pipe.write);
    pipe.closeWrite();
    ASSERT_TRUE(assignAndResume(job, child.dwProcessId));
    const DWORD grandchildId = pipe.readId();
    ASSERT_NE(grandchildId, 0u);
    const HANDLE grandchild = openForWaiting(grandchildId);
    ASSERT_NE(grandchild, nullptr);
    ASSERT_TRUE(endsWithin(child.hProcess, 10000));
    EXPECT_FALSE(endsWithin(grandchild, 200)) << "the orphan runs on";

    EXPECT_TRUE(terminateJob(job));
    EXPECT_TRUE(endsWithin(grandchild, 10000));
    CloseHandle(grandchild);
    CloseHandle(child.hProcess);
    closeJob(job);
}

TEST(JobObject, AChildRunsEvenWithoutAJob)
{
    Pipe pipe;
    const PROCESS_INFORMATION child = startChild(L"spawn-and-exit", pipe.write);
    pipe.closeWrite();
    EXPECT_FALSE(assignAndResume(nullptr, child.dwProcessId));
    const DWORD grandchildId = pipe.readId();
    EXPECT_NE(grandchildId, 0u);
    EXPECT_TRUE(endsWithin(child.hProcess, 10000)) << "it was let run";
    if (const HANDLE grandchild = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, grandchildId)) {
        TerminateProcess(grandchild, 1);
        CloseHandle(grandchild);
    }
    CloseHandle(child.hProcess);
    EXPECT_FALSE(terminateJob(nullptr));
    const JobHandle job = createKillOnCloseJob();
    EXPECT_FALSE(assignAndResume(job, 0));
    closeJob(job);
}

} // namespace

// The child's side; main hands --job-child here.
int jobChildMain(int argc, char **argv)
{
    const std::string mode = argc >= 3 ? argv[2] : "";
    if (mode == "sleep") {
        Sleep(60000);
        return 0;
    }
    if (mode != "spawn" && mode != "spawn-and-exit")
        return 2;
    std::wstring line = L"\"" + selfPath() + L"\" --job-child sleep";
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION grandchild {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &grandchild))
        return 3;
    std::printf("%lu\n", grandchild.dwProcessId);
    std::fflush(stdout);
    CloseHandle(grandchild.hThread);
    CloseHandle(grandchild.hProcess);
    if (mode == "spawn")
        Sleep(60000);
    return 0;
}

#endif
