/*
 * A reusable Win32 top-level window. One shared class is registered on the first open and
 * unregistered when no window object remains, and windowProc routes each message to the owning
 * object. open() places the window by monitor DPI, applies the title-bar theme and then calls
 * onCreate(). close() calls onDestroy() and then destroys the handle. Subclasses override those
 * hooks and handleMessage().
 */
#include "win32_window.h"

#include "resources/resource_ids.h"
#include "title_bar_theme.h"
#include "window_layout.h"

namespace varnel::win32 {

namespace {
// Counts window objects that are constructed and not yet destroyed, not open windows; it decides
// when the class may be unregistered.
int g_liveWindowCount = 0;
bool g_classRegistered = false;

constexpr wchar_t kClassName[] = L"VarnelMainWindow";

// Only on systems that have it: the title bar and borders then scale with the monitor too.
void enableNonClientDpiScaling(HWND window)
{
    // Looked up at run time, so a User32 without this export is simply skipped.
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32)
        return;
    using EnableFn = BOOL(WINAPI *)(HWND);
    auto enable
        = reinterpret_cast<EnableFn>(reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
    FreeLibrary(user32);
}

void fillClientArea(HWND parent, HWND child)
{
    RECT frame {};
    GetClientRect(parent, &frame);
    MoveWindow(child, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
}
} // namespace

Win32Window::Win32Window(UiEngine &engine)
    : m_engine(engine)
{
    ++g_liveWindowCount;
}

Win32Window::~Win32Window()
{
    --g_liveWindowCount;
    close();
}

const wchar_t *Win32Window::className()
{
    return kClassName;
}

bool Win32Window::classRegistered()
{
    return g_classRegistered;
}

bool Win32Window::open(const std::wstring &title, POINT origin, SIZE size)
{
    close();
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!g_classRegistered) {
        WNDCLASSW windowClass {};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = &Win32Window::windowProc;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(VARNEL_APP_ICON));
        windowClass.lpszClassName = kClassName;
        // A class left behind by an earlier instance whose unregistering failed is still usable.
        g_classRegistered = RegisterClassW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }

    // The monitor nearest the requested origin gives the DPI, so position and size are scaled from
    // logical units to that monitor's pixels before creation.
    const unsigned dpi = m_engine.monitorDpi(MonitorFromPoint(origin, MONITOR_DEFAULTTONEAREST));
    const host::PhysicalRect frame = host::scaledWindowRect(origin.x, origin.y, size.cx, size.cy, dpi);
    // this is passed as the creation parameter; windowProc stores it on WM_NCCREATE, so m_handle
    // is set before CreateWindowExW returns.
    const HWND window = CreateWindowExW(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW, frame.x, frame.y,
        frame.width, frame.height, nullptr, nullptr, instance, this);
    if (!window)
        return false;
    applyTitleBarTheme(window);
    return onCreate();
}

bool Win32Window::show()
{
    return ShowWindow(m_handle, SW_SHOWNORMAL) != 0;
}

void Win32Window::close()
{
    onDestroy();
    // Forgotten before it is destroyed, so the destroy message that arrives meanwhile does not
    // destroy it a second time.
    if (const HWND window = m_handle) {
        m_handle = nullptr;
        DestroyWindow(window);
    }
    // The destructor decrements the count before calling close(), so destroying the last window
    // object unregisters the class.
    if (g_liveWindowCount == 0 && g_classRegistered && UnregisterClassW(kClassName, GetModuleHandleW(nullptr)))
        g_classRegistered = false;
}

void Win32Window::attachContent(HWND content)
{
    m_content = content;
    SetParent(content, m_handle);
    fillClientArea(m_handle, content);
    SetFocus(content);
}

RECT Win32Window::clientArea() const
{
    RECT frame {};
    GetClientRect(m_handle, &frame);
    return frame;
}

void Win32Window::setQuitOnClose(bool quitOnClose)
{
    m_quitOnClose = quitOnClose;
}

bool Win32Window::onCreate()
{
    return true;
}

void Win32Window::onDestroy()
{ }

double Win32Window::windowScale() const
{
    return host::scaleForDpi(m_engine.monitorDpi(MonitorFromWindow(m_handle, MONITOR_DEFAULTTONEAREST)));
}

LRESULT CALLBACK Win32Window::windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // WM_NCCREATE arrives before CreateWindowExW returns. The object pointer is stored in the
    // window's user data here so that later messages can find it.
    if (message == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        self->m_handle = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    // Messages before WM_NCCREATE, or after WM_DESTROY cleared the user data, go to the default
    // procedure.
    if (auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->handleMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        m_handle = nullptr;
        // The object may outlive its window; nothing more may reach it through this handle.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        // close() finds m_handle already null, so it runs onDestroy and the class check without
        // calling DestroyWindow again.
        close();
        if (m_quitOnClose)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        // lparam holds the rectangle the system proposes for the new DPI; adopting it rescales the
        // window for the new monitor.
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
            suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (m_content)
            fillClientArea(window, m_content);
        return 0;
    case WM_ACTIVATE:
        if (m_content)
            SetFocus(m_content);
        return 0;
    case WM_GETMINMAXINFO: {
        auto *info = reinterpret_cast<MINMAXINFO *>(lparam);
        // The logical minimum is scaled by the current monitor's DPI, so the limit stays the same
        // in logical units on every monitor.
        const double scale = windowScale();
        info->ptMinTrackSize.x = host::toPhysical(host::kMinimumWidth, scale);
        info->ptMinTrackSize.y = host::toPhysical(host::kMinimumHeight, scale);
        return 0;
    }
    // Each time this message arrives, the dark-mode attribute is re-applied from the current
    // registry setting.
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applyTitleBarTheme(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

} // namespace varnel::win32
