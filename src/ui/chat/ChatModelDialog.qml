import QtQuick
import Varnel

// Asks which model one agent uses in the current chat.
// In: agentId (required), currentModel (the chat's model for it; "" when it has none).
// Out: chosen(name) with the name trimmed, "" meaning the agent's default; cancelled() when
// closed any other way. open() shows it; it closes itself once it has answered. The caller
// stores the answer (ChatController's setModel).
ModalDialog {
    id: dialog

    required property string agentId
    property string currentModel: ""
    signal chosen(string name)
    signal cancelled()

    property bool _answered: false

    width: Math.min(parent ? parent.width - 48 : 460, 460)
    title: choice.title

    function _useModel() {
        choice.accept(field.text)
    }

    onAboutToShow: {
        _answered = false
        choice.clearError()
        field.text = currentModel
    }
    onOpened: field.focusField()
    onClosed: {
        if (!_answered)
            cancelled()
    }

    ChatModelDialogModel {
        id: choice
        scope: App.scope
        agentId: dialog.agentId
        currentModel: dialog.currentModel
        onChosen: name => {
            dialog._answered = true
            dialog.close()
            dialog.chosen(name)
        }
    }

    ModelField {
        id: field
        width: parent.width
        agentId: dialog.agentId
        hint: choice.fieldHint
        onAccepted: dialog._useModel()
    }

    KitText {
        objectName: "model-help"
        width: parent.width
        wrapMode: Text.Wrap
        elide: Text.ElideNone
        font: Theme.bodySmall
        text: choice.errorText !== "" ? choice.errorText : choice.helpText
        color: choice.errorText !== "" ? Theme.danger : Theme.textFaint
    }

    actions: [
        TextButton {
            objectName: "cancelButton"
            text: qsTr("Cancel")
            onClicked: dialog.close()
        },
        FilledButton {
            objectName: "useModelButton"
            text: qsTr("Use model")
            onClicked: dialog._useModel()
        }
    ]
}
