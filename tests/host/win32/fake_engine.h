#pragma once
// A stand-in for the UI engine: its view is a plain child window, its frames come when the test
// (or a posted message) says so, and it records what the host asked of it.

#include "ui_engine.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace host_tests {

struct EngineRecord {
    bool created = false;
    int width = 0;
    int height = 0;
    varnel::win32::EngineProject project;
    bool callbackSetBeforeRedraw = false;
    int redraws = 0;
    int fontReloads = 0;
    bool released = false;
    bool visibleAtFirstFrame = false;
    std::wstring titleAtFirstFrame;
    std::vector<std::string> registrarRequests;
    std::vector<UINT> messagesSeen;
};

struct FakeEngineOptions {
    bool hasEngine = true;
    bool hasView = true;
    unsigned dpi = 96;
    // The engine holds the first close request back, as the app does while it stops its agents.
    bool claimFirstClose = false;
    // Draw the first frame from the message loop, then close the window: a whole run on its own.
    bool drawThenClose = false;
};

class FakeEngine : public varnel::win32::UiEngine
{
public:
    explicit FakeEngine(FakeEngineOptions options = {});
    ~FakeEngine() override;

    std::unique_ptr<varnel::win32::ViewController> createViewController(
        int width, int height, const varnel::win32::EngineProject &project) override;
    unsigned monitorDpi(HMONITOR) override { return options.dpi; }
    void resyncOutputStreams() override { }
    std::vector<varnel::win32::NativePlugin> plugins() const override { return m_plugins; }

    void addPlugin(varnel::win32::NativePlugin plugin) { m_plugins.push_back(std::move(plugin)); }
    void setDpi(unsigned dpi) { options.dpi = dpi; }
    // Delivers the next-frame callback, as the engine does once a frame is on screen.
    void drawFrame();

    EngineRecord record;
    FakeEngineOptions options;

private:
    friend class FakeViewController;
    std::vector<varnel::win32::NativePlugin> m_plugins;
    class FakeViewController *m_live = nullptr;
};

} // namespace host_tests
