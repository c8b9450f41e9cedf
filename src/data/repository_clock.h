#pragma once
// "Now" for the repositories: seconds since 1970, injectable so tests need no wall clock.

#include <QDateTime>

#include <functional>

namespace varnel {

using SecondsClock = std::function<qint64()>;

inline SecondsClock systemSecondsClock()
{
    return [] {
        return QDateTime::currentSecsSinceEpoch();
    };
}

inline SecondsClock orSystemClock(SecondsClock clock)
{
    return clock ? std::move(clock) : systemSecondsClock();
}

} // namespace varnel
