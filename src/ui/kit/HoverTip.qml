import QtQuick
import QtQuick.Templates as T
import Varnel

// A tooltip for its parent, shown when the pointer rests on it for 400 ms (delay), whether the parent is
// enabled or not (a hover handler still sees a disabled item). An empty text shows nothing.
// delay: how long the pointer rests before the tip shows, in milliseconds. A press on the parent
// hides the tip until the pointer comes back.
Item {
    id: tip

    property string text: ""
    property int delay: Theme.tooltipDelay
    // Longer lines wrap.
    property real maxWidth: 320
    readonly property bool shown: popup.visible

    anchors.fill: parent

    // A press on the control opens what the tip would cover (its menu, a dialog, a page): the tip
    // goes and stays away until the pointer leaves the control and comes back.
    property bool _pressed: false

    HoverHandler {
        id: hover
        onHoveredChanged: if (!hovered) tip._pressed = false
    }
    // Passive: the control still gets the press.
    PointHandler {
        acceptedButtons: Qt.AllButtons
        onActiveChanged: if (active) tip._pressed = true
    }

    T.ToolTip {
        id: popup
        parent: tip
        text: tip.text
        visible: hover.hovered && !tip._pressed && tip.text !== ""
        delay: tip.delay
        x: (tip.width - width) / 2
        // Below the item, or above it where the window ends too soon.
        y: tip.mapToItem(null, 0, tip.height).y + height + 12 > tip.Window.height ? -height - 6 : tip.height + 6
        // Sized by the longest line: a wrapping Text of this Qt reports the width of all its lines
        // put together as its implicit width.
        implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                Math.min(lineWidth.implicitWidth, tip.maxWidth) + leftPadding + rightPadding)
        implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                                 implicitContentHeight + topPadding + bottomPadding)
        margins: 6
        padding: 6
        leftPadding: 8
        rightPadding: 8
        closePolicy: T.Popup.NoAutoClose

        contentItem: Text {
            text: popup.text
            textFormat: Text.PlainText
            font: Theme.bodySmall
            color: Theme.tooltipText
            wrapMode: Text.Wrap
        }
        Text {
            id: lineWidth
            visible: false
            text: popup.text
            textFormat: Text.PlainText
            font: Theme.bodySmall
        }
        background: Rectangle {
            color: Theme.tooltipBackground
            radius: 6
        }
    }
}
