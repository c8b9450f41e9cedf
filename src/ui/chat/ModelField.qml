pragma ComponentBehavior: Bound
import QtQuick
import Varnel

// A model-name field with the agent's model names as chips under it; a tap on a chip puts its
// name in the field, and the chip whose name the text holds is highlighted.
// In: agentId (required), text (the field's text, read and written), hint (the field's hint;
// empty: "The CLI's default"). Out: accepted() when Enter is pressed in the field.
Column {
    id: root

    required property string agentId
    property alias text: field.text
    property string hint: ""
    signal accepted()

    spacing: 10

    function focusField() {
        field.forceActiveFocus()
        field.selectAll()
    }

    ModelFieldModel {
        id: models
        scope: App.scope
        agentId: root.agentId
        text: field.text
        hint: root.hint
    }

    OutlinedField {
        id: field
        objectName: "model-field"
        width: parent.width
        font: Theme.mono(13)
        placeholderText: models.shownHint
        onAccepted: root.accepted()
    }

    KitText {
        visible: models.lookingUp
        width: parent.width
        text: qsTr("Looking up models…")
        font: Theme.bodySmall
        color: Theme.textFaint
    }

    Flow {
        visible: !models.lookingUp && models.chips.count > 0
        width: parent.width
        spacing: 6

        Repeater {
            model: models.chips
            delegate: Chip {
                required property string name
                required property bool highlighted
                objectName: "model-chip-" + name
                text: name
                selected: highlighted
                filledWhenSelected: true
                labelFont: Theme.mono(12)
                onClicked: field.text = name
            }
        }
    }
}
