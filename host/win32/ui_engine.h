#pragma once
// What the Windows host needs from the UI engine that draws the app, kept to the operations the
// window and the start-up call. The Windows build of the engine implements it; the tests drive the
// host through a stand-in.

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnel::win32 {

// Where the app lives, handed to the engine when its view is made.
struct EngineProject {
    std::wstring dataFolder; // "data" beside the executable
    std::wstring assetsFolder; // the engine's asset folder inside it
    std::wstring icuDataFile; // "icudtl.dat" inside it
    std::wstring appLibrary; // "app.so" inside it
    std::vector<std::string> entryArguments; // the command line without the program, in UTF-8
};

// Opaque to the host: whatever the engine gives a plugin to register itself with.
struct PluginRegistrar;

// A native plugin the host registers with every new view: its registrar name and its one
// registration function.
struct NativePlugin {
    std::string registrarName;
    void (*registerWith)(PluginRegistrar *registrar) = nullptr;
};

// One running engine with its view, sized to the window's client area.
class ViewController
{
public:
    virtual ~ViewController() = default;
    [[nodiscard]] virtual bool hasEngine() const = 0;
    // The view's native child window, or null when the view could not be made.
    [[nodiscard]] virtual HWND viewWindow() const = 0;
    // The engine sees every top-level message first; a result means it handled it.
    virtual std::optional<LRESULT> handleTopLevelMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) = 0;
    virtual void reloadSystemFonts() = 0;
    virtual void setNextFrameCallback(std::function<void()> callback) = 0;
    virtual void forceRedraw() = 0;
    virtual PluginRegistrar *registrarForPlugin(const std::string &registrarName) = 0;
};

class UiEngine
{
public:
    virtual ~UiEngine() = default;
    // Starts an engine for the project, which loads the app and runs its entry point. Null when
    // nothing could be started at all.
    virtual std::unique_ptr<ViewController> createViewController(int width, int height, const EngineProject &project)
        = 0;
    [[nodiscard]] virtual unsigned monitorDpi(HMONITOR monitor) = 0;
    // After a console was opened, the engine's own output streams point at it again.
    virtual void resyncOutputStreams() = 0;
    [[nodiscard]] virtual std::vector<NativePlugin> plugins() const = 0;
};

// Provided by the Windows build of the engine.
std::unique_ptr<UiEngine> createUiEngine();

} // namespace varnel::win32
