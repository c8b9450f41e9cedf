#pragma once
// A project: a folder the user added, the working folder of every agent run in its chats.

#include <QString>

namespace varnel {

struct Project {
    QString id {};
    // The folder's base name when it was added.
    QString name {};
    QString folderPath {};
};

} // namespace varnel
