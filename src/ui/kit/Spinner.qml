import QtQuick
import QtQuick.Shapes
import Varnel

// A small busy indicator: a turning three-quarter ring in textMuted.
Item {
    id: spinner

    property int size: 16
    property real stroke: 2
    property color color: Theme.textMuted
    property bool running: visible

    implicitWidth: size
    implicitHeight: size

    Shape {
        id: ring
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            strokeColor: spinner.color
            strokeWidth: spinner.stroke
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: spinner.width / 2
                centerY: spinner.height / 2
                radiusX: (spinner.width - spinner.stroke) / 2
                radiusY: (spinner.height - spinner.stroke) / 2
                startAngle: 0
                sweepAngle: 270
            }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900 * Theme.motion
            loops: Animation.Infinite
            running: spinner.running
        }
    }
}
