#pragma once
// The process's command-line arguments for the app: split by the system's rules, without the
// program, each in UTF-8.

#include <string>
#include <vector>

namespace varnel::win32 {

// Of this process.
[[nodiscard]] std::vector<std::string> commandLineArguments();
// Of a whole command line, program first. A line the system cannot split gives no arguments.
[[nodiscard]] std::vector<std::string> commandLineArguments(const wchar_t *commandLine);

} // namespace varnel::win32
