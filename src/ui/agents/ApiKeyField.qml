import QtQuick
import Varnel

// Hands a pasted API key to the agent's CLI ("login --with-api-key" on its standard input).
// The field is emptied after every attempt and when it goes, so no undo brings the key back.
// In: agentId (required). Out: nothing; the outcome is the line under the field.
Column {
    id: root

    required property string agentId

    spacing: 6

    function _save() {
        handOver.save(keyField.text)
    }

    ApiKeyHandOver {
        id: handOver
        scope: App.scope
        agentId: root.agentId
        onAttemptEnded: keyField.clearKey()
    }

    Component.onDestruction: keyField.clearKey()

    Row {
        width: parent.width
        spacing: 8

        PasswordField {
            id: keyField
            objectName: "api-key-field"
            width: parent.width - saveButton.width - parent.spacing
            font: Theme.mono(13)
            placeholderText: qsTr("Paste your API key")
            onAccepted: root._save()
        }
        FilledButton {
            id: saveButton
            objectName: "api-key-save"
            anchors.verticalCenter: keyField.verticalCenter
            text: handOver.saveLabel
            labels: handOver.saveLabels
            enabled: !handOver.saving
            onClicked: root._save()
        }
    }

    KitText {
        objectName: "api-key-message"
        visible: handOver.message !== ""
        width: parent.width
        text: handOver.message
        font: Theme.bodySmall
        color: handOver.succeeded ? Theme.success : Theme.danger
        wrapMode: Text.Wrap
        elide: Text.ElideNone
    }
}
