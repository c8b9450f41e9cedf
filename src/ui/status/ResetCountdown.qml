import QtQuick
import Varnel

// "resets in 1h 5m" to the reset time (seconds since 1970), drawn again every 30 seconds by
// its own timer. Small label text; set color (and font) as the place needs.
KitText {
    id: countdown

    property real resetAt: 0

    objectName: "reset-countdown"
    text: clock.text
    font: Theme.labelSmall

    ResetCountdownModel {
        id: clock
        scope: App.scope
        resetAt: countdown.resetAt
    }
}
