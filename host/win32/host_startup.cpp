/*
 * Runs the Windows host from start to end: attaches a console, initialises COM on this thread,
 * builds the engine project from the command line, opens the main window and pumps messages until
 * it quits. The window lives in its own block, so it and its engine view are destroyed before
 * CoUninitialize.
 */
#include "host_startup.h"

#include "command_line.h"
#include "console.h"
#include "host_window.h"
#include "window_layout.h"

#include <objbase.h>

namespace varnel::win32 {

EngineProject engineProject(std::vector<std::string> entryArguments)
{
    EngineProject project;
    project.dataFolder = L"data";
    project.assetsFolder = L"data\\assets";
    project.icuDataFile = L"data\\icudtl.dat";
    project.appLibrary = L"data\\app.so";
    project.entryArguments = std::move(entryArguments);
    return project;
}

int runHost(UiEngine &engine, const wchar_t *commandLine)
{
    setUpConsole([&engine] { engine.resyncOutputStreams(); });
    // Only a successful initialisation is balanced below; if it fails, the host still runs.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    int exitCode = 0;
    {
        HostWindow window(engine, engineProject(commandLineArguments(commandLine)));
        const std::wstring title(host::kWindowTitle.begin(), host::kWindowTitle.end());
        if (!window.open(
                title, POINT {host::kWindowX, host::kWindowY}, SIZE {host::kWindowWidth, host::kWindowHeight})) {
            exitCode = 1;
        } else {
            // With this set, the window's WM_DESTROY posts WM_QUIT, which makes GetMessageW return
            // 0 and ends the loop.
            window.setQuitOnClose(true);
            MSG message;
            BOOL got = 0;
            // GetMessage answers -1 on an error: that ends the loop as a failure instead of spinning on it.
            while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            if (got < 0)
                exitCode = 1;
        }
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return exitCode;
}

} // namespace varnel::win32
