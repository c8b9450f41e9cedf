#pragma once
// Finds and loads the application library data/app.so next to the executable.

#include "app_interface.h"

#include <QString>

struct LoadedApp {
    VarnelAppEntry entry = nullptr;
    QString error; // one line saying what was missing, when entry is null
};

// appDir is the folder of the executable; the library is loaded by absolute path only,
// never looked up on the library search path.
LoadedApp loadApp(const QString &appDir);
