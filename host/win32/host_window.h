#pragma once
// The main window: hosts the engine's view in its client area, registers the native plugins, and
// becomes visible only once the app has drawn its first frame.

#include "ui_engine.h"
#include "win32_window.h"

#include <memory>

namespace varnel::win32 {

class HostWindow : public Win32Window
{
public:
    HostWindow(UiEngine &engine, EngineProject project);
    ~HostWindow() override;

protected:
    bool onCreate() override;
    void onDestroy() override;
    LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    void releaseViewController();

    EngineProject m_project;
    std::unique_ptr<ViewController> m_viewController;
};

} // namespace varnel::win32
