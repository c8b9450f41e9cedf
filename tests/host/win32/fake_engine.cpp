/*
 * Implements the fake engine's view controller: each one made becomes the engine's live
 * controller, owns a hidden parking popup and, if the options allow, a child view window under it,
 * and writes what the host asks into the engine's shared record. Frames come either from the test
 * calling drawFrame, which runs the live controller's frame, or, with drawThenClose, from
 * forceRedraw posting a private message whose window procedure draws a frame and then posts
 * WM_CLOSE to the top-level window. A frame runs the one-shot next-frame callback.
 */
#include "fake_engine.h"

#include <functional>

namespace host_tests {

namespace {
// A message in the WM_APP range, so it cannot clash with messages the system sends to the view.
constexpr UINT kDrawMessage = WM_APP + 7;
constexpr wchar_t kViewClass[] = L"VarnelTestView";
} // namespace

class FakeViewController : public varnel::win32::ViewController
{
public:
    explicit FakeViewController(FakeEngine &engine)
        : m_engine(engine)
    {
        // The class is registered once per process; if registration fails the flag stays false and
        // the next controller tries again.
        static bool registered = false;
        if (!registered) {
            WNDCLASSW viewClass {};
            viewClass.lpfnWndProc = &FakeViewController::viewProc;
            viewClass.hInstance = GetModuleHandleW(nullptr);
            viewClass.lpszClassName = kViewClass;
            registered = RegisterClassW(&viewClass) != 0;
        }
        // The view starts life under a parking window of its own, as a real engine's does.
        m_parking = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        if (engine.options.hasView) {
            m_view = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, m_parking, nullptr,
                GetModuleHandleW(nullptr), nullptr);
            // The user data carries the controller so the static viewProc can find it.
            SetWindowLongPtrW(m_view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        }
        // Only the most recently made controller is live; its destructor clears the pointer, so
        // drawFrame does nothing after release.
        engine.m_live = this;
    }
    ~FakeViewController() override
    {
        m_engine.record.released = true;
        m_engine.m_live = nullptr;
        // The view may already be destroyed along with another parent window; IsWindow keeps it
        // from being destroyed twice.
        if (m_view && IsWindow(m_view))
            DestroyWindow(m_view);
        DestroyWindow(m_parking);
    }

    bool hasEngine() const override { return m_engine.options.hasEngine; }
    HWND viewWindow() const override { return m_view; }
    std::optional<LRESULT> handleTopLevelMessage(HWND, UINT message, WPARAM, LPARAM) override
    {
        m_engine.record.messagesSeen.push_back(message);
        // Only the first WM_CLOSE is claimed by returning a value; every later one yields nullopt.
        if (message == WM_CLOSE && m_engine.options.claimFirstClose && !m_closeClaimed) {
            m_closeClaimed = true;
            return 0;
        }
        return std::nullopt;
    }
    void reloadSystemFonts() override { ++m_engine.record.fontReloads; }
    void setNextFrameCallback(std::function<void()> callback) override { m_frameCallback = std::move(callback); }
    void forceRedraw() override
    {
        ++m_engine.record.redraws;
        // Only the first redraw samples whether a next-frame callback was already set.
        if (m_engine.record.redraws == 1)
            m_engine.record.callbackSetBeforeRedraw = static_cast<bool>(m_frameCallback);
        if (m_engine.options.drawThenClose)
            PostMessageW(m_view, kDrawMessage, 0, 0);
    }
    varnel::win32::PluginRegistrar *registrarForPlugin(const std::string &name) override
    {
        m_engine.record.registrarRequests.push_back(name);
        // The controller's own address serves as a non-null registrar; every requested name is
        // recorded, duplicates included.
        return reinterpret_cast<varnel::win32::PluginRegistrar *>(this);
    }

    void frame()
    {
        const HWND top = GetAncestor(m_view, GA_ROOT);
        // The title is taken only while the record holds none, before the callback runs.
        if (m_engine.record.titleAtFirstFrame.empty()) {
            wchar_t title[64] = {};
            GetWindowTextW(top, title, 64);
            m_engine.record.titleAtFirstFrame = title;
        }
        // The callback is moved out and the member cleared before it runs, so it fires once and
        // may set a new one from inside itself.
        auto callback = std::move(m_frameCallback);
        m_frameCallback = nullptr;
        if (callback)
            callback();
        // Visibility is read after the callback, so it shows the window's state once the callback
        // has run.
        m_engine.record.visibleAtFirstFrame = (GetWindowLongW(top, GWL_STYLE) & WS_VISIBLE) != 0;
    }

private:
    static LRESULT CALLBACK viewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
    {
        if (message == kDrawMessage) {
            auto *self = reinterpret_cast<FakeViewController *>(GetWindowLongPtrW(window, GWLP_USERDATA));
            // Messages arriving before the user data is set find no controller and are ignored.
            if (self) {
                self->frame();
                PostMessageW(GetAncestor(window, GA_ROOT), WM_CLOSE, 0, 0);
            }
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    FakeEngine &m_engine;
    HWND m_parking = nullptr;
    HWND m_view = nullptr;
    std::function<void()> m_frameCallback;
    bool m_closeClaimed = false;
};

FakeEngine::FakeEngine(FakeEngineOptions options)
    : options(options)
{ }

FakeEngine::~FakeEngine() = default;

std::unique_ptr<varnel::win32::ViewController> FakeEngine::createViewController(
    int width, int height, const varnel::win32::EngineProject &project)
{
    // Each call overwrites the record's size and project, so only the last creation is kept.
    record.created = true;
    record.width = width;
    record.height = height;
    record.project = project;
    return std::make_unique<FakeViewController>(*this);
}

void FakeEngine::drawFrame()
{
    if (m_live)
        m_live->frame();
}

} // namespace host_tests
