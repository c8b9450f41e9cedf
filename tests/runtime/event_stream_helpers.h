#pragma once
// Reading a whole run's events in tests.

#include "runtime/event_stream.h"

#include <chrono>
#include <optional>
#include <vector>

namespace testing_support {

// Every event of the stream until it ends, spinning the event loop; none when it did not end in time.
[[nodiscard]] std::optional<std::vector<varnel::AdapterEvent>> collectEvents(
    const varnel::EventStreamPtr &stream, std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace testing_support
