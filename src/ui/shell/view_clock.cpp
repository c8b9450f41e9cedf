/*
 * Provides the run's default view clock, which reads the system's wall time in milliseconds since
 * 1970 on each call.
 */
#include "ui/shell/view_clock.h"

#include <QDateTime>

namespace varnel {

const Provider<ViewClock> viewClockProvider {"viewClockProvider", [](const Ref &) {
                                                 return std::make_shared<ViewClock>(ViewClock {[] {
                                                     return QDateTime::currentMSecsSinceEpoch();
                                                 }});
                                             }};

} // namespace varnel
