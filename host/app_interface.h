#pragma once
// The small contract between the varnel host and the application library (data/app.so).
// The host owns the process, the engine and the window; the app fills the window with its views
// and answers the window's close request when it is ready.

class QQmlEngine;
class QQuickWindow;

extern "C" {

// Bumped whenever a field is added or changes meaning; the app refuses a host it does not know.
#define VARNEL_APP_ABI_VERSION 2
#define VARNEL_APP_ENTRY_NAME "varnel_app_main"

struct VarnelHostContext {
    int abiVersion;
    QQmlEngine *engine;
    QQuickWindow *window;
    // The host's command-line arguments, converted to UTF-8, without the program name.
    int argc;
    const char *const *argv;
    // The absolute path, in UTF-8, of the "data" folder beside the executable, which holds
    // app.so and the app's assets.
    const char *dataDir;
    // Called by the app, possibly much later, to answer a close request: allow = true closes the window.
    void *hostData;
    void (*answerClose)(void *hostData, bool allow);
};

// What the app hands back: the host calls closeRequested when the user asks the window to close.
// A null closeRequested means the window may close at once.
struct VarnelAppHooks {
    void *appData;
    void (*closeRequested)(void *appData);
};

// Returns 0 when the views were created; any other value ends the host with exit code 1.
typedef int (*VarnelAppEntry)(const VarnelHostContext *context, VarnelAppHooks *hooks);
}
