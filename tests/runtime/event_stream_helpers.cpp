/*
 * Gathers all events of a stream until its done callback fires, by spinning the event loop up to a
 * deadline.
 */
#include "runtime/event_stream_helpers.h"

#include "harness/async_helpers.h"

namespace testing_support {

std::optional<std::vector<varnel::AdapterEvent>> collectEvents(
    const varnel::EventStreamPtr &stream, std::chrono::milliseconds timeout)
{
    std::vector<varnel::AdapterEvent> events;
    bool done = false;
    varnel::EventStream::Subscription subscription = stream->listen(
        [&events](varnel::AdapterEvent event) { events.push_back(std::move(event)); }, [&done] { done = true; });
    // The subscription lives until return, so listening stays on while spinning. On timeout the
    // events gathered so far are discarded.
    if (!spinUntil([&done] { return done; }, timeout))
        return std::nullopt;
    return events;
}

} // namespace testing_support
