#pragma once
// Where the host's diagnostics go: the console of the program that started it, or, while a
// debugger is attached, a console of its own; started from Explorer, nowhere.

#include <functional>

namespace varnel::win32 {

// Attaches to the parent's console, or opens one while a debugger is attached. resyncEngine lets
// the engine point its own output streams at a console that was opened here.
void setUpConsole(const std::function<void()> &resyncEngine);

// Creates a console and reconnects standard output and error to it; false when none could be made.
bool openDebugConsole(const std::function<void()> &resyncEngine);

} // namespace varnel::win32
