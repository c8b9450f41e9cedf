#pragma once
// One top-level Win32 window, scaled to its monitor's density, with a child window that fills its
// client area, a minimum size, a title bar that follows the user's app theme, and the process's
// quit when it is destroyed.

#include "ui_engine.h"

#include <windows.h>

#include <string>

namespace varnel::win32 {

class Win32Window
{
public:
    explicit Win32Window(UiEngine &engine);
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Origin and size in logical pixels; true when the window exists and onCreate agreed.
    bool open(const std::wstring &title, POINT origin, SIZE size);
    // Shows the window restored and active; returns whether it was visible before.
    bool show();
    void close();
    void attachContent(HWND content);
    [[nodiscard]] RECT clientArea() const;
    void setQuitOnClose(bool quitOnClose);

    [[nodiscard]] HWND handle() const { return m_handle; }
    [[nodiscard]] HWND content() const { return m_content; }

    // The window class is shared by every instance and lives as long as one of them does.
    [[nodiscard]] static const wchar_t *className();
    [[nodiscard]] static bool classRegistered();

protected:
    virtual LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool onCreate();
    virtual void onDestroy();

    UiEngine &m_engine;

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    [[nodiscard]] double windowScale() const;

    bool m_quitOnClose = false;
    HWND m_handle = nullptr;
    HWND m_content = nullptr;
};

} // namespace varnel::win32
