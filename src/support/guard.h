#pragma once
// A coroutine's one test that the object it runs for is still there. Made at the coroutine's start,
// before its first co_await; after every co_await the coroutine returns at once, touching nothing of
// the object, when the guard is false:
//
//     const Guard guard(this);
//     const auto rows = co_await m_repository->load(id);
//     if (!guard)
//         co_return;
//
// An object that can end before it is destroyed (a state container whose build was disposed or
// rebuilt) says so with a public alive(); its guard is false from then on too.

#include <QObject>
#include <QPointer>

#include <concepts>

namespace varnel {

template<typename T>
concept HasAlive = requires(const T &object) {
    { object.alive() } -> std::convertible_to<bool>;
};

template<typename T>
    requires std::derived_from<T, QObject>
class Guard
{
public:
    explicit Guard(T *object)
        : m_object(object)
    { }

    [[nodiscard]] explicit operator bool() const
    {
        if (!m_object)
            return false;
        if constexpr (HasAlive<T>)
            return m_object->alive();
        else
            return true;
    }

    // The object itself, for a coroutine that is not a member (test the guard first).
    [[nodiscard]] T *get() const { return m_object.data(); }
    T *operator->() const { return m_object.data(); }

private:
    QPointer<T> m_object;
};

} // namespace varnel
