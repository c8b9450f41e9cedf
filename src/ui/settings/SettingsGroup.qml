import QtQuick
import Varnel

// The framed box that holds a group of tiles or rows, one under the other.
Rectangle {
    default property alias tiles: column.data

    implicitHeight: column.implicitHeight
    radius: Theme.radius * 1.5
    color: Theme.surface
    border.width: 1
    border.color: Theme.border

    Column {
        id: column
        width: parent.width
    }
}
