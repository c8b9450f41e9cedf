/*
 * Tests EventStream's delivery rules. There is one listener per stream, and delivery is always
 * queued on the event loop, never made inside add, listen or close. Events added before listening
 * are kept in order, and close finishes only once. A Subscription can cancel delivery, even from
 * inside its handler. It also keeps the stream alive for its listener.
 */
#include "runtime/event_stream.h"

#include "harness/async_helpers.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace varnel;
using testing_support::letQueuedCallsRun;
using testing_support::spinUntil;

namespace {

// Reduces each event to a string so tests can compare sequences; error events get an "error:"
// prefix to tell them from text chunks.
QString textOf(const AdapterEvent &event)
{
    if (const auto *chunk = std::get_if<TextChunkEvent>(&event))
        return chunk->text;
    if (const auto *error = std::get_if<ErrorEvent>(&event))
        return QStringLiteral("error:") + error->message;
    return QStringLiteral("other");
}

// Records what reached the listener.
struct Recorder {
    QStringList texts;
    int doneCount = 0;

    EventStream::Subscription listenTo(const EventStreamPtr &stream)
    {
        // The handlers capture this, so the Recorder must outlive the subscription; every test
        // declares it before the subscription.
        return stream->listen([this](AdapterEvent event) { texts.append(textOf(event)); }, [this] { ++doneCount; });
    }
};

} // namespace

TEST(EventStream, KeepsEventsForALateListenerInOrder)
{
    const EventStreamPtr stream = EventStream::create();
    stream->add(TextChunkEvent {QStringLiteral("a")});
    stream->add(TextChunkEvent {QStringLiteral("b")});
    stream->add(ErrorEvent {QStringLiteral("c")});
    stream->close();

    Recorder recorder;
    auto subscription = recorder.listenTo(stream);
    ASSERT_TRUE(spinUntil([&] { return recorder.doneCount > 0; }));
    EXPECT_EQ(recorder.texts, (QStringList {"a", "b", "error:c"}));
}

TEST(EventStream, DeliversFromTheEventLoopNeverFromInsideTheCall)
{
    const EventStreamPtr stream = EventStream::create();
    stream->add(TextChunkEvent {QStringLiteral("early")});
    Recorder recorder;
    auto subscription = recorder.listenTo(stream);
    // listen does not hand over already-queued events at once, even though "early" was there
    // first.
    EXPECT_TRUE(recorder.texts.isEmpty());
    ASSERT_TRUE(spinUntil([&] { return recorder.texts.size() == 1; }));

    stream->add(TextChunkEvent {QStringLiteral("live")});
    stream->close();
    // add and close made after listening also reach the handlers only once the loop runs.
    EXPECT_EQ(recorder.texts.size(), 1);
    EXPECT_EQ(recorder.doneCount, 0);
    ASSERT_TRUE(spinUntil([&] { return recorder.doneCount > 0; }));
    EXPECT_EQ(recorder.texts, (QStringList {"early", "live"}));
}

TEST(EventStream, ClosesExactlyOnceAndDropsLaterEvents)
{
    const EventStreamPtr stream = EventStream::create();
    Recorder recorder;
    auto subscription = recorder.listenTo(stream);
    stream->add(TextChunkEvent {QStringLiteral("kept")});
    EXPECT_FALSE(stream->isClosed());
    EXPECT_TRUE(stream->close());
    EXPECT_TRUE(stream->isClosed());
    // A second close returns false, and the later "dropped" event is never delivered.
    EXPECT_FALSE(stream->close());
    stream->add(TextChunkEvent {QStringLiteral("dropped")});
    // Let the queued deliveries run, then check that close still returns false and done fired
    // exactly once.
    ASSERT_TRUE(letQueuedCallsRun());
    EXPECT_FALSE(stream->close());
    ASSERT_TRUE(letQueuedCallsRun());
    EXPECT_EQ(recorder.texts, (QStringList {"kept"}));
    EXPECT_EQ(recorder.doneCount, 1);
}

TEST(EventStream, TakesOneListenerOnly)
{
    const EventStreamPtr stream = EventStream::create();
    Recorder first;
    Recorder second;
    auto subscription = first.listenTo(stream);
    EXPECT_THROW((void)second.listenTo(stream), std::logic_error);
    // Even after the first listener has gone.
    subscription.cancel();
    // The stream stays bound to its first listener even after that listener cancels.
    EXPECT_THROW((void)second.listenTo(stream), std::logic_error);
}

TEST(EventStream, ACancelledListenerHearsNothingMore)
{
    const EventStreamPtr stream = EventStream::create();
    QStringList texts;
    int doneCount = 0;
    EventStream::Subscription subscription;
    // The listener cancels from inside its own handler, after the first event.
    subscription = stream->listen(
        [&](AdapterEvent event) {
            texts.append(textOf(event));
            // Cancelling here stops delivery of "two" and of the done callback, which are already
            // queued.
            subscription.cancel();
        },
        [&] { ++doneCount; });
    stream->add(TextChunkEvent {QStringLiteral("one")});
    stream->add(TextChunkEvent {QStringLiteral("two")});
    stream->close();
    ASSERT_TRUE(letQueuedCallsRun());
    EXPECT_EQ(texts, (QStringList {"one"}));
    EXPECT_EQ(doneCount, 0);
    EXPECT_FALSE(subscription.isActive());
}

TEST(EventStream, TheSubscriptionKeepsTheStreamForItsListener)
{
    Recorder recorder;
    EventStream::Subscription subscription;
    {
        const EventStreamPtr stream = EventStream::create();
        subscription = recorder.listenTo(stream);
        stream->add(TextChunkEvent {QStringLiteral("last words")});
        // The stream's own pointer ends here; only the subscription holds the stream, yet the
        // event and done still arrive.
        stream->close();
    }
    ASSERT_TRUE(spinUntil([&] { return recorder.doneCount > 0; }));
    EXPECT_EQ(recorder.texts, (QStringList {"last words"}));
}

TEST(EventStream, AListenerMayDropItsSubscriptionWhileHandlingAnEvent)
{
    std::weak_ptr<EventStream> watch;
    auto holder = std::make_unique<EventStream::Subscription>();
    int events = 0;
    {
        const EventStreamPtr stream = EventStream::create();
        watch = stream;
        *holder = stream->listen([&](AdapterEvent) {
            ++events;
            // Destroying the subscription releases the stream in the middle of delivery, so "b"
            // must not be delivered and nothing may touch the freed stream.
            holder.reset(); // the last hold on the stream goes while it delivers
        });
        stream->add(TextChunkEvent {QStringLiteral("a")});
        stream->add(TextChunkEvent {QStringLiteral("b")});
    }
    ASSERT_TRUE(letQueuedCallsRun());
    EXPECT_EQ(events, 1);
    // The stream was freed once its last holder, the subscription, went away.
    EXPECT_TRUE(watch.expired());
}
