#pragma once
// The base of every container that holds one state value: the value is replaced whole and each
// replacement is announced by stateChanged, which views bind to and the scope passes on to the
// containers that watch this one.

#include <QObject>

#include <utility>

namespace varnel {

class StateNotifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void stateChanged();
};

// A notifier over one immutable state value.
template<typename State>
class StateHolder : public StateNotifier
{
public:
    explicit StateHolder(State initial = {})
        : m_state(std::move(initial))
    { }

    [[nodiscard]] const State &state() const { return m_state; }

protected:
    void setState(State state)
    {
        m_state = std::move(state);
        Q_EMIT stateChanged();
    }

private:
    State m_state;
};

} // namespace varnel
