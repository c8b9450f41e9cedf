#include "runtime/event_stream.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <mutex>
#include <stdexcept>

namespace varnel {

struct EventStream::Private {
    struct Listener {
        EventHandler onEvent;
        DoneHandler onDone;
    };

    // Guards everything below: the run adds from its reading thread, the listener takes on its own.
    std::mutex mutex;
    std::deque<AdapterEvent> pending;
    // Shared so that a handler that cancels its own subscription does not destroy itself while running.
    std::shared_ptr<Listener> listener;
    bool everListened = false;
    bool closed = false;
    bool doneDelivered = false;
    bool deliveryScheduled = false;
};

EventStream::EventStream()
    : d(std::make_unique<Private>())
{ }

EventStream::~EventStream() = default;

std::shared_ptr<EventStream> EventStream::create()
{
    return std::shared_ptr<EventStream>(new EventStream());
}

void EventStream::add(AdapterEvent event)
{
    const std::lock_guard lock(d->mutex);
    if (d->closed)
        return;
    // Nobody can listen any more once the one listener cancelled.
    if (d->everListened && !d->listener)
        return;
    d->pending.push_back(std::move(event));
    scheduleLocked();
}

void EventStream::addAll(std::vector<AdapterEvent> events)
{
    if (events.empty())
        return;
    const std::lock_guard lock(d->mutex);
    if (d->closed || (d->everListened && !d->listener))
        return;
    for (AdapterEvent &event : events)
        d->pending.push_back(std::move(event));
    scheduleLocked();
}

bool EventStream::close()
{
    const std::lock_guard lock(d->mutex);
    if (d->closed)
        return false;
    d->closed = true;
    scheduleLocked();
    return true;
}

bool EventStream::isClosed() const
{
    const std::lock_guard lock(d->mutex);
    return d->closed;
}

EventStream::Subscription EventStream::listen(EventHandler onEvent, DoneHandler onDone)
{
    {
        const std::lock_guard lock(d->mutex);
        if (d->everListened)
            throw std::logic_error("an agent run's event stream takes one listener only");
        d->everListened = true;
        d->listener = std::make_shared<Private::Listener>(Private::Listener {std::move(onEvent), std::move(onDone)});
        scheduleLocked();
    }
    return Subscription(shared_from_this());
}

void EventStream::scheduleLocked()
{
    if (!d->listener || d->deliveryScheduled)
        return;
    if (d->pending.empty() && !(d->closed && !d->doneDelivered))
        return;
    d->deliveryScheduled = true;
    // One delivery at a time takes everything that came since the last one.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak = weak_from_this()] {
            if (const std::shared_ptr<EventStream> self = weak.lock())
                self->deliver();
        },
        Qt::QueuedConnection);
}

void EventStream::deliver()
{
    // A handler may drop the last hold on the stream; keep it until this delivery is over.
    const std::shared_ptr<EventStream> keep = shared_from_this();
    std::deque<AdapterEvent> batch;
    std::shared_ptr<Private::Listener> listener;
    {
        const std::lock_guard lock(d->mutex);
        d->deliveryScheduled = false;
        batch.swap(d->pending);
        listener = d->listener;
    }
    // The handlers run without the lock: the run goes on adding meanwhile.
    for (AdapterEvent &event : batch) {
        {
            // A handler that cancelled the subscription stops the rest of the batch too.
            const std::lock_guard lock(d->mutex);
            if (!d->listener)
                return;
        }
        if (listener->onEvent)
            listener->onEvent(std::move(event));
    }
    bool endNow = false;
    {
        const std::lock_guard lock(d->mutex);
        if (!d->listener)
            return;
        // Events that came while the batch was handled go first, in the next delivery.
        if (!d->pending.empty()) {
            scheduleLocked();
            return;
        }
        if (d->closed && !d->doneDelivered) {
            d->doneDelivered = true;
            endNow = true;
        }
    }
    if (endNow && listener->onDone)
        listener->onDone();
}

void EventStream::detach()
{
    std::deque<AdapterEvent> dropped;
    const std::lock_guard lock(d->mutex);
    d->listener.reset();
    dropped.swap(d->pending);
}

EventStream::Subscription::Subscription(std::shared_ptr<EventStream> stream)
    : m_stream(std::move(stream))
{ }

EventStream::Subscription::Subscription(Subscription &&other) noexcept
    : m_stream(std::move(other.m_stream))
{ }

EventStream::Subscription &EventStream::Subscription::operator=(Subscription &&other) noexcept
{
    if (this != &other) {
        cancel();
        m_stream = std::move(other.m_stream);
    }
    return *this;
}

EventStream::Subscription::~Subscription()
{
    cancel();
}

void EventStream::Subscription::cancel()
{
    if (const std::shared_ptr<EventStream> stream = std::move(m_stream))
        stream->detach();
}

} // namespace varnel
