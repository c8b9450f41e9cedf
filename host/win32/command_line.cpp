/*
 * Splits a wide command line with CommandLineToArgvW, skips index 0 (the program) and converts
 * each remaining argument to UTF-8.
 */
#include "command_line.h"

#include "utf8_text.h"

#include <windows.h>

#include <shellapi.h>

namespace varnel::win32 {

std::vector<std::string> commandLineArguments()
{
    return commandLineArguments(GetCommandLineW());
}

std::vector<std::string> commandLineArguments(const wchar_t *commandLine)
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t **split = CommandLineToArgvW(commandLine, &count);
    if (!split)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(host::toUtf8(split[i]));
    // The split array is a single allocation, released with LocalFree.
    LocalFree(split);
    return arguments;
}

} // namespace varnel::win32
