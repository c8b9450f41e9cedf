import QtQuick
import QtQuick.Shapes
import Varnel

// The application's logo, drawn at any size: a rounded square in accent with three strands in
// onAccent that leave the left edge apart and run on together as one line.
Rectangle {
    id: mark

    property real size: 22

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size
    radius: 0.28 * size
    color: Theme.accent

    Item {
        id: inner
        x: 0.2 * mark.size
        y: 0.2 * mark.size
        width: 0.6 * mark.size
        height: 0.6 * mark.size

        readonly property real w: width
        readonly property real h: height
        readonly property real stroke: Math.max(h / 8, 1.4)

        Shape {
            anchors.fill: parent
            // Multisampling keeps the thin strands smooth at the small sizes.
            layer.enabled: true
            layer.samples: 8
            layer.smooth: true


            ShapePath {
                strokeColor: Theme.onAccent
                strokeWidth: inner.stroke
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                startX: 0
                startY: 0.12 * inner.h
                PathCubic {
                    control1X: 0.38 * inner.w; control1Y: 0.12 * inner.h
                    control2X: 0.42 * inner.w; control2Y: inner.h / 2
                    x: 0.72 * inner.w; y: inner.h / 2
                }
                PathLine { x: inner.w; y: inner.h / 2 }
            }
            ShapePath {
                strokeColor: Theme.onAccent
                strokeWidth: inner.stroke
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                startX: 0
                startY: 0.5 * inner.h
                PathCubic {
                    control1X: 0.38 * inner.w; control1Y: 0.5 * inner.h
                    control2X: 0.42 * inner.w; control2Y: inner.h / 2
                    x: 0.72 * inner.w; y: inner.h / 2
                }
                PathLine { x: inner.w; y: inner.h / 2 }
            }
            ShapePath {
                strokeColor: Theme.onAccent
                strokeWidth: inner.stroke
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                startX: 0
                startY: 0.88 * inner.h
                PathCubic {
                    control1X: 0.38 * inner.w; control1Y: 0.88 * inner.h
                    control2X: 0.42 * inner.w; control2Y: inner.h / 2
                    x: 0.72 * inner.w; y: inner.h / 2
                }
                PathLine { x: inner.w; y: inner.h / 2 }
            }
        }
    }
}
