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
#include <utility>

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

// A child of the given mode started in a job of its own, and the grandchild it started.
struct TreeInJob {
    JobHandle job = nullptr;
    PROCESS_INFORMATION child {};
    HANDLE grandchild = nullptr;

    explicit TreeInJob(const wchar_t *mode)
    {
        Pipe pipe;
        job = createKillOnCloseJob();
        EXPECT_NE(job, nullptr);
        child = startChild(mode, pipe.write);
        pipe.closeWrite();
        EXPECT_TRUE(assignAndResume(job, child.dwProcessId));
        // It runs: it starts its grandchild and says which one.
        const DWORD grandchildId = pipe.readId();
        EXPECT_NE(grandchildId, 0u);
        grandchild = openForWaiting(grandchildId);
        EXPECT_NE(grandchild, nullptr);
    }
    ~TreeInJob()
    {
        if (grandchild)
            CloseHandle(grandchild);
        CloseHandle(child.hProcess);
        closeJob(job);
    }
};

TEST(JobObject, ClosingTheJobEndsTheChildAndWhatItStarted)
{
    TreeInJob tree(L"spawn");
    ASSERT_NE(tree.grandchild, nullptr);
    EXPECT_TRUE(inJob(tree.child.hProcess, tree.job));
    EXPECT_TRUE(inJob(tree.grandchild, tree.job)) << "born in the job";
    EXPECT_FALSE(endsWithin(tree.child.hProcess, 200));

    closeJob(std::exchange(tree.job, nullptr));
    EXPECT_TRUE(endsWithin(tree.child.hProcess, 10000));
    EXPECT_TRUE(endsWithin(tree.grandchild, 10000));
}

TEST(JobObject, EndingTheJobReachesAGrandchildWhoseParentHasGone)
{
    TreeInJob tree(L"spawn-and-exit");
    ASSERT_NE(tree.grandchild, nullptr);
    ASSERT_TRUE(endsWithin(tree.child.hProcess, 10000));
    EXPECT_FALSE(endsWithin(tree.grandchild, 200)) << "the orphan runs on";

    EXPECT_TRUE(terminateJob(tree.job));
    EXPECT_TRUE(endsWithin(tree.grandchild, 10000));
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
