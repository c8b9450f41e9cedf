#pragma once
// The time as the views read it, for countdowns and for what has expired by the time a view is
// drawn. One per run; a test overrides the container to move time by hand.

#include "app/scope/app_scope.h"

#include <QtGlobal>

#include <functional>

namespace varnel {

struct ViewClock {
    // Milliseconds since 1970.
    std::function<qint64()> nowMs;

    // Seconds since 1970, as reset times are kept.
    [[nodiscard]] qint64 nowSecs() const { return nowMs() / 1000; }
};

extern const Provider<ViewClock> viewClockProvider;

} // namespace varnel
