import QtQuick
import Varnel

// A small busy indicator: a turning three-quarter ring in textMuted. It turns a step at a time
// with every other spinner, and only while it is shown (nothing turns while motion is off).
Item {
    id: spinner

    property int size: 16
    property real stroke: 2
    property color color: Theme.textMuted
    property bool running: visible

    implicitWidth: size
    implicitHeight: size

    SpinnerRing {
        objectName: "spinnerRing"
        anchors.fill: parent
        color: spinner.color
        stroke: spinner.stroke
        running: spinner.running && Theme.motion > 0
    }
}
