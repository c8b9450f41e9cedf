pragma ComponentBehavior: Bound
import QtQuick
import Varnel

// A row of joined segments, one of them selected. options: a list of {value, label} (or of
// strings, each its own value and label). currentValue: the selected value. activated(value)
// says which segment the user picked; the owner sets currentValue.
Rectangle {
    id: choice

    property var options: []
    property var currentValue
    signal activated(var value)

    implicitWidth: row.implicitWidth + 2
    implicitHeight: 34
    radius: Theme.radius
    color: Theme.surface
    border.width: 1
    border.color: Theme.border
    clip: true
    opacity: enabled ? 1 : 0.6

    Row {
        id: row
        x: 1
        y: 1
        height: parent.height - 2
        Repeater {
            model: choice.options
            delegate: Rectangle {
                id: segment
                required property var modelData
                required property int index
                readonly property var value: typeof modelData === "object" ? modelData.value : modelData
                readonly property string label: typeof modelData === "object" ? modelData.label : String(modelData)
                readonly property bool selected: value === choice.currentValue

                width: text.implicitWidth + 28
                height: row.height
                radius: Theme.radius - 1
                color: selected ? Theme.surfaceRaised : hover.hovered && choice.enabled ? Theme.hover : "transparent"

                Rectangle {
                    visible: segment.index > 0
                    width: 1
                    height: parent.height
                    color: Theme.border
                }
                Text {
                    id: text
                    anchors.centerIn: parent
                    text: segment.label
                    textFormat: Text.PlainText
                    font: Theme.weighted(Theme.labelLarge, segment.selected ? 600 : 500)
                    color: segment.selected ? Theme.textPrimary : Theme.textMuted
                }
                HoverHandler {
                    id: hover
                }
                TapHandler {
                    onTapped: if (choice.enabled) choice.activated(segment.value)
                }
            }
        }
    }
}
