// The Windows entry point. The engine comes from the Windows build of the UI engine.

#include "host_startup.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    const auto engine = varnel::win32::createUiEngine();
    if (!engine)
        return 1;
    return varnel::win32::runHost(*engine, GetCommandLineW());
}
