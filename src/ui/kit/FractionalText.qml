import QtQuick
import Varnel

// One line of plain text at a size in logical pixels that need not be whole (the 10.5 of an
// agent's version, the 11.5 of a model name). The font engine takes whole pixel sizes only, so a
// fractional size is laid out at a whole multiple of it (twice for a half) and drawn scaled down
// (Kit.drawScale); FractionalTextEdit does the same for editable text. The item's width and
// height are the drawn ones. text, color and elide as on a Text; font gives the family and
// weight (Theme.mono(...) for monospace), pixelSize the size.
Item {
    id: root

    property alias text: label.text
    property font font: Theme.bodyMedium
    property real pixelSize: 14
    property alias color: label.color
    property alias elide: label.elide
    readonly property real drawScale: Kit.drawScale(pixelSize)

    implicitWidth: label.implicitWidth * drawScale
    implicitHeight: label.implicitHeight * drawScale

    KitText {
        id: label
        width: root.width / root.drawScale
        height: root.height / root.drawScale
        scale: root.drawScale
        transformOrigin: Item.TopLeft
        verticalAlignment: Text.AlignVCenter
        font: Theme.sized(root.font, Math.round(root.pixelSize / root.drawScale))
    }
}
