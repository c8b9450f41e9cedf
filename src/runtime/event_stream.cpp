#include "runtime/event_stream.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <stdexcept>

namespace varnel {

struct EventStream::Private {
    struct Listener {
        EventHandler onEvent;
        DoneHandler onDone;
    };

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
    if (d->closed)
        return;
    // Nobody can listen any more once the one listener cancelled.
    if (d->everListened && !d->listener)
        return;
    d->pending.push_back(std::move(event));
    schedule();
}

bool EventStream::close()
{
    if (d->closed)
        return false;
    d->closed = true;
    schedule();
    return true;
}

bool EventStream::isClosed() const
{
    return d->closed;
}

EventStream::Subscription EventStream::listen(EventHandler onEvent, DoneHandler onDone)
{
    if (d->everListened)
        throw std::logic_error("an agent run's event stream takes one listener only");
    d->everListened = true;
    d->listener = std::make_shared<Private::Listener>(Private::Listener {std::move(onEvent), std::move(onDone)});
    schedule();
    return Subscription(shared_from_this());
}

void EventStream::schedule()
{
    if (!d->listener || d->deliveryScheduled)
        return;
    if (d->pending.empty() && !(d->closed && !d->doneDelivered))
        return;
    d->deliveryScheduled = true;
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
    d->deliveryScheduled = false;
    while (d->listener && !d->pending.empty()) {
        AdapterEvent event = std::move(d->pending.front());
        d->pending.pop_front();
        const std::shared_ptr<Private::Listener> listener = d->listener;
        if (listener->onEvent)
            listener->onEvent(std::move(event));
    }
    if (d->listener && d->closed && !d->doneDelivered) {
        d->doneDelivered = true;
        const std::shared_ptr<Private::Listener> listener = d->listener;
        if (listener->onDone)
            listener->onDone();
    }
}

void EventStream::detach()
{
    d->listener.reset();
    d->pending.clear();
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
