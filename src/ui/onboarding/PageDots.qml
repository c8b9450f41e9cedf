pragma ComponentBehavior: Bound
import QtQuick
import Varnel

// Three dots for the three pages; the current one is long and dark.
Row {
    id: dots

    property int current: 0

    spacing: 6

    Repeater {
        model: 3
        delegate: Rectangle {
            required property int index
            readonly property bool isCurrent: index === dots.current

            objectName: "dot-" + index
            width: isCurrent ? 20 : 6
            height: 6
            radius: 3
            color: isCurrent ? Theme.textPrimary : Theme.border
            Behavior on width {
                NumberAnimation { duration: 200 * Theme.motion; easing.type: Easing.OutCubic }
            }
            Behavior on color {
                ColorAnimation { duration: 200 * Theme.motion }
            }
        }
    }
}
