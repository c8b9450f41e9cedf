// Splitting the command line by the system's rules, then UTF-8: crafted lines, and the real
// command line of a child started with one.

#include "command_line.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using varnel::win32::commandLineArguments;

namespace {

// Each case pairs a whole command line, program name included, with the UTF-8 arguments expected
// after the program.
struct SplitCase {
    const char *name;
    std::wstring line;
    std::vector<std::string> arguments;
};

std::vector<SplitCase> splitCases()
{
    // Backslashes act as escapes only when a quote follows them, so two before a closing quote
    // give one, while a trailing backslash elsewhere stays; an unpaired surrogate empties only its
    // own argument, not its neighbours.
    return {
        {"program only", L"varnel.exe", {}},
        {"quoted program with spaces", L"\"C:\\Program Files\\Varnel\\varnel.exe\" one", {"one"}},
        {"order kept", L"varnel.exe c b a", {"c", "b", "a"}},
        {"runs of blanks and tabs", L"varnel.exe  a \t b", {"a", "b"}},
        {"quoted blank", L"varnel.exe \"a b\" c", {"a b", "c"}},
        {"empty quoted argument", L"varnel.exe \"\" x", {"", "x"}},
        {"escaped quote", L"varnel.exe a\\\"b", {"a\"b"}},
        {"backslashes before a quote", L"varnel.exe \"a\\\\\" b", {"a\\", "b"}},
        {"backslashes elsewhere stay", L"varnel.exe C:\\dir\\ x", {"C:\\dir\\", "x"}},
        {"non-ASCII", L"varnel.exe \u00e9t\u00e9 \u65e5\u672c \U0001F600",
            {"\xc3\xa9t\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x98\x80"}},
        {"lone surrogate argument is passed empty", std::wstring(L"varnel.exe a ") + wchar_t(0xD800) + L" b",
            {"a", "", "b"}},
    };
}

TEST(CommandLine, SplitsCraftedLinesWithoutTheProgram)
{
    for (const SplitCase &c : splitCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(commandLineArguments(c.line.c_str()), c.arguments);
    }
}

// Starts this program with the given arguments after the program name and returns what it printed.
std::string childOutput(const std::wstring &arguments)
{
    // The child is this test program itself, started with --print-arguments before the given
    // arguments.
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) + L"\" --print-arguments " + arguments;

    // The pipe is made inheritable so the child can take its write end as both stdout and stderr.
    SECURITY_ATTRIBUTES inherit {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return "no pipe";
    // The read end is then made non-inheritable, so the child gets only the write end.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process {};
    const BOOL started
        = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    // The parent closes its own write end at once: the child then holds the only copy, so ReadFile
    // reports the end of the pipe when the child exits instead of blocking.
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return "not started";
    }
    std::string output;
    char buffer[512];
    DWORD got = 0;
    // Reading to the end before waiting keeps a child that fills the pipe from stalling on a full
    // buffer.
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
        output.append(buffer, got);
    // The wait is bounded at 30 seconds, so a child that never exits cannot hang the test here.
    WaitForSingleObject(process.hProcess, 30000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(readEnd);
    return output;
}

// The expected text has one line per argument the child received, each as hex bytes between
// brackets.
TEST(CommandLine, ChildReceivesItsOwnCommandLineInUtf8)
{
    // After --print-arguments: "a b", é, and a pair outside the basic plane.
    EXPECT_EQ(childOutput(L"\"a b\" \u00e9 \U0001F600"),
        "[2d2d7072696e742d617267756d656e7473]\n"
        "[612062]\n"
        "[c3a9]\n"
        "[f09f9880]\n");
}

} // namespace
