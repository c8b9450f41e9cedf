pragma ComponentBehavior: Bound
import QtQuick
import Varnel

// Choice chips in a row that wraps onto further lines. options: a list of {value, label} (or of
// strings). currentValue: the selected value. activated(value) on a tap; the owner sets
// currentValue.
Flow {
    id: chips

    property var options: []
    property var currentValue
    signal activated(var value)

    spacing: 6

    Repeater {
        model: chips.options
        delegate: Chip {
            required property var modelData
            readonly property var value: typeof modelData === "object" ? modelData.value : modelData
            text: typeof modelData === "object" ? modelData.label : String(modelData)
            selected: value === chips.currentValue
            enabled: chips.enabled
            onClicked: chips.activated(value)
        }
    }
}
