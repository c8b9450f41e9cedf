#pragma once
// The program from start to end: console, COM, the engine project, the main window and the
// message loop.

#include "ui_engine.h"

#include <string>
#include <vector>

namespace varnel::win32 {

// The app's place beside the executable, as the engine resolves it.
[[nodiscard]] EngineProject engineProject(std::vector<std::string> entryArguments);

// Returns the process's exit code: 0 after the window closed, 1 when it could not be opened.
int runHost(UiEngine &engine, const wchar_t *commandLine);

} // namespace varnel::win32
