#include "console.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace varnel::win32 {

namespace {
// A stream the caller redirected (to a file or a pipe) keeps going there.
bool isConnected(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

void reconnectStandardStreams(bool keepRedirected)
{
    FILE *unused = nullptr;
    if (!keepRedirected || !isConnected(STD_OUTPUT_HANDLE)) {
        if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0)
            _dup2(_fileno(stdout), 1);
    }
    if (!keepRedirected || !isConnected(STD_ERROR_HANDLE)) {
        if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0)
            _dup2(_fileno(stdout), 2);
    }
    std::ios::sync_with_stdio();
}
} // namespace

bool openDebugConsole(const std::function<void()> &resyncEngine)
{
    if (!AllocConsole())
        return false;
    reconnectStandardStreams(false);
    if (resyncEngine)
        resyncEngine();
    return true;
}

void setUpConsole(const std::function<void()> &resyncEngine)
{
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        // A window program starts with its C streams unconnected; without this the output of a
        // program started from a command prompt would never reach that prompt.
        reconnectStandardStreams(true);
        if (resyncEngine)
            resyncEngine();
        return;
    }
    if (IsDebuggerPresent())
        openDebugConsole(resyncEngine);
}

} // namespace varnel::win32
