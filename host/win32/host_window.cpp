#include "host_window.h"

namespace varnel::win32 {

HostWindow::HostWindow(UiEngine &engine, EngineProject project)
    : Win32Window(engine)
    , m_project(std::move(project))
{ }

HostWindow::~HostWindow()
{
    releaseViewController();
}

bool HostWindow::onCreate()
{
    if (!Win32Window::onCreate())
        return false;
    const RECT frame = clientArea();
    releaseViewController();
    m_viewController = m_engine.createViewController(frame.right - frame.left, frame.bottom - frame.top, m_project);
    if (!m_viewController || !m_viewController->hasEngine() || !m_viewController->viewWindow())
        return false;
    for (const NativePlugin &plugin : m_engine.plugins()) {
        if (plugin.registerWith)
            plugin.registerWith(m_viewController->registrarForPlugin(plugin.registrarName));
    }
    attachContent(m_viewController->viewWindow());
    m_viewController->setNextFrameCallback([this] { show(); });
    // A frame may already have been drawn before the callback was set; this one is still to come.
    m_viewController->forceRedraw();
    return true;
}

void HostWindow::onDestroy()
{
    releaseViewController();
}

void HostWindow::releaseViewController()
{
    // Cleared first: shutting the engine down may send this window messages of its own.
    std::unique_ptr<ViewController> controller = std::move(m_viewController);
    controller.reset();
}

LRESULT HostWindow::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (m_viewController) {
        if (const std::optional<LRESULT> result
            = m_viewController->handleTopLevelMessage(window, message, wparam, lparam))
            return *result;
    }
    if (message == WM_FONTCHANGE && m_viewController)
        m_viewController->reloadSystemFonts();
    return Win32Window::handleMessage(window, message, wparam, lparam);
}

} // namespace varnel::win32
