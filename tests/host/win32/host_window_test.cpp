// The main window around a stand-in engine: scaled to the monitor, hidden until the first frame,
// the view filling the client area, the engine first in line for every message, and the quit.

#include "fake_engine.h"
#include "host_startup.h"
#include "host_window.h"
#include "window_layout.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using host_tests::FakeEngine;
using host_tests::FakeEngineOptions;
using varnel::win32::HostWindow;
using varnel::win32::Win32Window;

namespace {

bool isVisible(HWND window)
{
    // The style, not IsWindowVisible: without a display wine's desktop itself is never shown.
    return (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

RECT windowRect(HWND window)
{
    RECT rect {};
    GetWindowRect(window, &rect);
    return rect;
}

// Client coordinates always start at 0,0, so right and bottom are the width and height that the
// engine record and the view are compared with below.
RECT clientRect(HWND window)
{
    RECT rect {};
    GetClientRect(window, &rect);
    return rect;
}

// Drains the queue without waiting, because PeekMessageW returns false once nothing is left.
// Messages posted during open, such as a delayed show, are therefore handled before a check runs.
void pumpMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Whether this test program has a top-level window of our class. Other programs on the same wine
// desktop (another test run, say) may have theirs: they are not ours to count.
bool ownWindowOfOurClassExists()
{
    // The lambda below captures nothing, so it can serve as the enumeration callback, and this
    // struct reaches it through the LPARAM instead.
    struct Search {
        DWORD process = GetCurrentProcessId();
        bool found = false;
    } search;
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto *search = reinterpret_cast<Search *>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[256] {};
            if (owner == search->process && GetClassNameW(window, name, 256) > 0
                && std::wstring(name) == Win32Window::className()) {
                search->found = true;
                // FALSE ends EnumWindows early once one match is found.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Removes a quit message left in the queue and says whether there was one, with its code.
bool takeQuit(int *code)
{
    MSG message;
    // Filtering on WM_QUIT alone removes only that message and never waits, so other queued
    // messages stay where they are.
    if (!PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        return false;
    *code = static_cast<int>(message.wParam);
    return true;
}

// RECT has no equality operator, so the four edges are compared one by one.
bool sameRect(const RECT &a, const RECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

varnel::win32::EngineProject someProject()
{
    return varnel::win32::engineProject({"one"});
}

TEST(HostWindow, OpensScaledToTheMonitorDensity)
{
    // Small enough to fit the display-less screen at every density, so nothing is clamped.
    for (unsigned dpi : {96u, 120u, 144u, 192u}) {
        SCOPED_TRACE(dpi);
        FakeEngine engine({.dpi = dpi});
        HostWindow window(engine, someProject());
        // At 144 dpi the 400 x 300 window at 20,10 becomes 600 x 450 at 30,15, because the ratio
        // 144/96 is applied to each number.
        ASSERT_TRUE(window.open(L"Varnel", POINT {20, 10}, SIZE {400, 300}));
        const varnel::host::PhysicalRect expected = varnel::host::scaledWindowRect(20, 10, 400, 300, dpi);
        const RECT frame = windowRect(window.handle());
        EXPECT_EQ(frame.left, expected.x);
        EXPECT_EQ(frame.top, expected.y);
        EXPECT_EQ(frame.right - frame.left, expected.width);
        EXPECT_EQ(frame.bottom - frame.top, expected.height);

        MINMAXINFO limits {};
        // Sent directly so the window's own handler fills the zeroed structure; at 96 dpi the
        // expected minimum is 900 x 600.
        SendMessageW(window.handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
        const varnel::host::PhysicalPoint minimum = varnel::host::minimumTrackSize(dpi);
        EXPECT_EQ(limits.ptMinTrackSize.x, minimum.x);
        EXPECT_EQ(limits.ptMinTrackSize.y, minimum.y);

        // The engine's view was made for the client area it now fills.
        const RECT client = clientRect(window.handle());
        EXPECT_EQ(engine.record.width, client.right);
        EXPECT_EQ(engine.record.height, client.bottom);
        // content() is the view's child window, and its client rectangle must match the host's
        // exactly.
        EXPECT_TRUE(sameRect(clientRect(window.content()), client));
    }
}

TEST(HostWindow, HiddenUntilTheFirstFrameIsDrawn)
{
    FakeEngine engine;
    HostWindow window(engine, someProject());
    ASSERT_TRUE(window.open(L"Varnel", POINT {0, 0}, SIZE {300, 200}));
    // Messages posted by open are handled first, so a show queued there would be caught by the
    // check below.
    pumpMessages();
    EXPECT_FALSE(isVisible(window.handle()));
    // The first-frame callback must be installed before the one redraw is requested, or that frame
    // could pass without showing the window.
    EXPECT_TRUE(engine.record.callbackSetBeforeRedraw);
    EXPECT_EQ(engine.record.redraws, 1);

    // Drawing the frame fires that callback, and the engine notes whether the window was visible
    // when it ran.
    engine.drawFrame();
    EXPECT_TRUE(engine.record.visibleAtFirstFrame);
}

TEST(HostWindow, ViewFollowsTheClientAreaAndTakesTheFocus)
{
    FakeEngine engine;
    HostWindow window(engine, someProject());
    ASSERT_TRUE(window.open(L"Varnel", POINT {0, 0}, SIZE {300, 200}));
    engine.drawFrame();
    EXPECT_EQ(GetParent(window.content()), window.handle());

    // SetWindowPos delivers the size change synchronously, so the view is resized without any
    // message pumping.
    SetWindowPos(window.handle(), nullptr, 0, 0, 520, 410, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_TRUE(sameRect(clientRect(window.content()), clientRect(window.handle())));

    // Focus is cleared first, so only the WM_ACTIVATE handler can have given it to the view.
    SetFocus(nullptr);
    SendMessageW(window.handle(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetFocus(), window.content());
}

TEST(HostWindow, MovesToTheRectangleSuggestedForANewDensity)
{
    FakeEngine engine;
    HostWindow window(engine, someProject());
    ASSERT_TRUE(window.open(L"Varnel", POINT {0, 0}, SIZE {300, 200}));
    // Larger than the minimum size, which would otherwise win.
    RECT suggested {50, 40, 1000, 700};
    // Both halves of wParam carry the new dpi and lParam points at the rectangle. The window must
    // take that rectangle exactly: 950 x 660 at 50,40.
    SendMessageW(window.handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_TRUE(sameRect(windowRect(window.handle()), suggested));
    EXPECT_TRUE(sameRect(clientRect(window.content()), clientRect(window.handle())));
}

TEST(HostWindow, EngineSeesMessagesFirst)
{
    // claimFirstClose has FakeEngine claim the first WM_CLOSE, so the window's own close handling
    // does not run that time.
    FakeEngine engine({.claimFirstClose = true});
    HostWindow window(engine, someProject());
    ASSERT_TRUE(window.open(L"Varnel", POINT {0, 0}, SIZE {300, 200}));

    // Held back by the engine: the window stays.
    SendMessageW(window.handle(), WM_CLOSE, 0, 0);
    EXPECT_NE(window.handle(), nullptr);
    EXPECT_TRUE(IsWindow(window.handle()));

    // WM_FONTCHANGE must both reach the engine's list of seen messages and trigger exactly one
    // font reload.
    SendMessageW(window.handle(), WM_FONTCHANGE, 0, 0);
    EXPECT_EQ(engine.record.fontReloads, 1);
    const auto &seen = engine.record.messagesSeen;
    EXPECT_NE(std::find(seen.begin(), seen.end(), UINT(WM_FONTCHANGE)), seen.end());

    // Let through the second time: the window goes and takes the engine with it.
    const HWND handle = window.handle();
    // The handle is copied first because window.handle() turns null once the window is destroyed.
    SendMessageW(handle, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(window.handle(), nullptr);
    EXPECT_TRUE(engine.record.released);
}

TEST(HostWindow, RegistersEveryPluginWithItsOwnRegistrar)
{
    // Static, so the captureless lambda given to addPlugin can set it.
    static varnel::win32::PluginRegistrar *received = nullptr;
    FakeEngine engine;
    engine.addPlugin({"FileSelectorPlugin", [](varnel::win32::PluginRegistrar *registrar) {
                          received = registrar;
                      }});
    HostWindow window(engine, someProject());
    ASSERT_TRUE(window.open(L"Varnel", POINT {0, 0}, SIZE {300, 200}));
    // Exactly one registrar request is made per plugin, under the plugin's name.
    EXPECT_EQ(engine.record.registrarRequests, (std::vector<std::string> {"FileSelectorPlugin"}));
    EXPECT_NE(received, nullptr);
}

TEST(HostWindow, OpenFailsWhenTheEngineHasNoEngineOrNoView)
{
    struct Case {
        const char *name;
        FakeEngineOptions options;
    };
    const Case cases[] = {
        {"no engine", {.hasEngine = false}},
        {"no view", {.hasView = false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeEngine engine(c.options);
        {
            // The inner block ends the HostWindow before the search, so its destructor must remove
            // any window a failed open left behind.
            HostWindow window(engine, someProject());
            EXPECT_FALSE(window.open(L"Varnel", POINT {0, 0}, SIZE {300, 200}));
            if (window.handle()) {
                EXPECT_FALSE(isVisible(window.handle()));
            }
        }
        EXPECT_FALSE(ownWindowOfOurClassExists());
    }
}

TEST(HostWindow, DestroyedWindowReleasesTheEngineAndQuitsOnlyWhenAsked)
{
    for (bool quitOnClose : {false, true}) {
        SCOPED_TRACE(quitOnClose);
        FakeEngine engine;
        HostWindow window(engine, someProject());
        ASSERT_TRUE(window.open(L"Varnel", POINT {0, 0}, SIZE {300, 200}));
        window.setQuitOnClose(quitOnClose);
        // DestroyWindow skips WM_CLOSE and goes straight to destruction. That path must release
        // the engine and post a quit only when setQuitOnClose asked for one.
        DestroyWindow(window.handle());
        EXPECT_EQ(window.handle(), nullptr);
        EXPECT_TRUE(engine.record.released);
        int code = -1;
        // takeQuit removes the quit it finds, so one pass's quit cannot leak into the next pass or
        // the next test.
        EXPECT_EQ(takeQuit(&code), quitOnClose);
        if (quitOnClose) {
            EXPECT_EQ(code, 0);
        }
    }
}

TEST(HostWindow, WindowClassLivesAsLongAsAWindowObject)
{
    FakeEngine engine;
    // Two live objects share one class registration, which must survive the first reset and go
    // away only with the second.
    auto first = std::make_unique<HostWindow>(engine, someProject());
    auto second = std::make_unique<HostWindow>(engine, someProject());
    ASSERT_TRUE(first->open(L"Varnel", POINT {0, 0}, SIZE {300, 200}));
    ASSERT_TRUE(second->open(L"Varnel", POINT {0, 0}, SIZE {300, 200}));
    WNDCLASSW info {};
    first.reset();
    EXPECT_TRUE(GetClassInfoW(GetModuleHandleW(nullptr), Win32Window::className(), &info));
    second.reset();
    EXPECT_FALSE(GetClassInfoW(GetModuleHandleW(nullptr), Win32Window::className(), &info));
    EXPECT_FALSE(Win32Window::classRegistered());

    // And a later window registers it again.
    HostWindow third(engine, someProject());
    EXPECT_TRUE(third.open(L"Varnel", POINT {0, 0}, SIZE {300, 200}));
}

TEST(HostStartup, RunsUntilTheWindowClosesAndHandsTheArgumentsOnInUtf8)
{
    FakeEngine engine({.drawThenClose = true});
    // The first word, naming the executable, is dropped and the quoted pair stays one argument. é
    // (U+00E9) arrives as the two UTF-8 bytes C3 A9.
    const int exitCode = varnel::win32::runHost(engine, L"varnel.exe --chat \"two words\" \u00e9t\u00e9");
    // With drawThenClose set, the run is expected to end on its own with exit code 0 after the
    // first frame.
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(engine.record.titleAtFirstFrame, L"Varnel");
    EXPECT_TRUE(engine.record.visibleAtFirstFrame);
    EXPECT_TRUE(engine.record.released);
    const varnel::win32::EngineProject &project = engine.record.project;
    EXPECT_EQ(project.dataFolder, L"data");
    EXPECT_EQ(project.icuDataFile, L"data\\icudtl.dat");
    EXPECT_EQ(project.appLibrary, L"data\\app.so");
    EXPECT_EQ(project.entryArguments, (std::vector<std::string> {"--chat", "two words", "\xc3\xa9t\xc3\xa9"}));
    EXPECT_FALSE(ownWindowOfOurClassExists());
}

TEST(HostStartup, EndsWithOneWhenTheEngineCannotMakeItsView)
{
    FakeEngine engine({.hasView = false});
    // A view failure ends runHost with 1, leaves no window of the class behind and posts no quit.
    EXPECT_EQ(varnel::win32::runHost(engine, L"varnel.exe"), 1);
    EXPECT_FALSE(ownWindowOfOurClassExists());
    int code = -1;
    EXPECT_FALSE(takeQuit(&code));
}

} // namespace
