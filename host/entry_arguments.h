#pragma once
// The program's arguments as the app receives them: without the program name, in UTF-8.

#include <QByteArray>

#include <vector>

// Taken from the process's own argv, before Qt removes the options it understands: the app gets
// every argument the user gave. An argument that is not valid UTF-8 is handed on empty, as on
// Windows, rather than as a guess at what was meant.
[[nodiscard]] std::vector<QByteArray> entryArguments(int argc, const char *const *argv);
