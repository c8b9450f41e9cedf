#pragma once
// The events of one agent run on their way to the one listener. Events added before the listener
// attaches are kept for it; every event and the end reach it later from the event loop, never from
// inside add, close or listen. The run closes the stream exactly once; later events are dropped.
// add, close and isClosed may be called from any thread (the run reads its output on one of its
// own); the listener attaches, and hears everything, on the application's thread.

#include "runtime/adapter_event.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace varnel {

class EventStream : public std::enable_shared_from_this<EventStream>
{
    struct Private;

public:
    using EventHandler = std::function<void(AdapterEvent)>;
    using DoneHandler = std::function<void()>;

    // The listener's hold on the stream: it keeps the stream alive, and cancelling it (or destroying
    // it) stops every further delivery, the end included.
    class Subscription
    {
    public:
        Subscription() = default;
        Subscription(Subscription &&other) noexcept;
        Subscription &operator=(Subscription &&other) noexcept;
        Subscription(const Subscription &) = delete;
        Subscription &operator=(const Subscription &) = delete;
        ~Subscription();

        // Stops delivery; events not delivered yet are dropped. Nothing happens after a cancel.
        void cancel();
        // Attached and not cancelled; stays true after the end was delivered until cancelled.
        [[nodiscard]] bool isActive() const { return m_stream != nullptr; }

    private:
        friend class EventStream;
        explicit Subscription(std::shared_ptr<EventStream> stream);
        std::shared_ptr<EventStream> m_stream;
    };

    [[nodiscard]] static std::shared_ptr<EventStream> create();

    EventStream(const EventStream &) = delete;
    EventStream &operator=(const EventStream &) = delete;
    ~EventStream();

    // Hands an event on, or keeps it until the listener attaches; dropped once the stream is closed.
    void add(AdapterEvent event);
    // The same for several, in order.
    void addAll(std::vector<AdapterEvent> events);
    // Ends the stream. Only the first call has an effect; returns whether this call closed it.
    bool close();
    [[nodiscard]] bool isClosed() const;

    // Attaches the one listener: onEvent gets every event in order, onDone once after the last one.
    // Throws std::logic_error when a listener was attached before.
    [[nodiscard]] Subscription listen(EventHandler onEvent, DoneHandler onDone = {});

private:
    EventStream();
    // Called with the lock held.
    void scheduleLocked();
    void deliver();
    void detach();

    std::unique_ptr<Private> d;
};

using EventStreamPtr = std::shared_ptr<EventStream>;

} // namespace varnel
