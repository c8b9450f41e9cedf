import QtQuick
import QtQuick.Shapes
import Varnel

// The sidebar's line icons that the icon font has no outline of, drawn on a 24-unit grid:
// "compose" (a pencil over a square), "folder" (a closed folder) and "folderOpen".
Item {
    id: icon

    property string shape: "folder"
    property int size: Theme.iconSize
    property color color: Theme.textMuted

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    readonly property var paths: ({
        "compose": ["M 11 4.5 H 6.5 A 2 2 0 0 0 4.5 6.5 V 17.5 A 2 2 0 0 0 6.5 19.5 H 17.5 A 2 2 0 0 0 19.5 17.5 V 13",
                    "M 17.6 3.4 A 2.1 2.1 0 0 1 20.6 6.4 L 12.2 14.8 L 8.6 15.6 L 9.4 12 Z"],
        "folder": ["M 3.5 7 A 1.5 1.5 0 0 1 5 5.5 H 9.4 L 11.4 7.5 H 19 A 1.5 1.5 0 0 1 20.5 9 V 17 A 1.5 1.5 0 0 1 19 18.5 H 5 A 1.5 1.5 0 0 1 3.5 17 Z"],
        "folderOpen": ["M 3.5 17 V 7 A 1.5 1.5 0 0 1 5 5.5 H 9.4 L 11.4 7.5 H 17.5 A 1.5 1.5 0 0 1 19 9 V 10.5",
                       "M 3.5 17 L 6 11.5 A 1.6 1.6 0 0 1 7.4 10.5 H 20.6 A 0.9 0.9 0 0 1 21.4 11.8 L 19 17.6 A 1.6 1.6 0 0 1 17.6 18.5 H 5 A 1.5 1.5 0 0 1 3.5 17 Z"]
    })

    readonly property var _strokes: paths[shape] || []

    Shape {
        width: 24
        height: 24
        scale: icon.size / 24
        transformOrigin: Item.TopLeft
        // Drawn into a multisampled layer twice the grid, so thin strokes stay smooth when small.
        layer.enabled: true
        layer.samples: 4
        layer.smooth: true
        layer.textureSize: "48x48"

        ShapePath {
            strokeColor: icon.color
            strokeWidth: 1.7
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: icon._strokes.length > 0 ? icon._strokes[0] : "" }
        }
        ShapePath {
            strokeColor: icon.color
            strokeWidth: icon._strokes.length > 1 ? 1.7 : 0
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: icon._strokes.length > 1 ? icon._strokes[1] : "" }
        }
    }
}
