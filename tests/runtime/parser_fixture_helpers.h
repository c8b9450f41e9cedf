#pragma once
// Test support for the output parsers: events written as one JSON line each, so expected event
// lists can live in fixture files and failures print readably, and pieces fed in chosen ways.

#include "runtime/output_parser.h"

#include <QString>
#include <QStringList>

#include "harness/debug_capture.h"
#include "harness/qt_printers.h"

#include <string>
#include <vector>

namespace parser_testing {

// One event as a compact JSON line, e.g. {"text":"Hi"} or {"done":{"session":"s1","result":null}}.
std::string describe(const varnel::AdapterEvent &event);

// Every event of the list described, one per entry.
std::vector<std::string> describeAll(const std::vector<varnel::AdapterEvent> &events);

// The parser's two flags as the last line of an expected list: {"emittedText":true,"emittedDone":false}.
std::string describeFlags(const varnel::OutputParser &parser);

// Feeds the pieces in order, then closes; returns the described events and the flags line.
std::vector<std::string> feed(varnel::OutputParser &parser, const QStringList &pieces);

// The text cut into pieces at the given offsets (sorted, within the text).
QStringList cutAt(const QString &text, const std::vector<qsizetype> &offsets);

// The contents of a file under the fixtures folder, decoded as UTF-8.
QString readFixture(const QString &relativePath);

// The non-empty lines of a fixture file.
std::vector<std::string> readLines(const QString &relativePath);

using testing_support::DebugCapture;

} // namespace parser_testing
