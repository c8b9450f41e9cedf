import QtQuick
import Varnel

// The chat-model dialog over an empty window, for the screenshots. tryName(text) puts the text
// in the field and presses "Use model".
Rectangle {
    id: shot

    property string agentId: "claude"
    property string currentModel: ""

    color: Theme.background

    function openDialog() {
        if (!dialog.opened)
            dialog.open()
    }

    function tryName(text) {
        openDialog()
        const field = findField(dialog.contentItem)
        field.text = text
        findButton(dialog.contentItem, "useModelButton").clicked()
    }

    function findField(item) {
        return findNamed(item, "model-field")
    }

    function findButton(item, name) {
        return findNamed(item, name)
    }

    function findNamed(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findNamed(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    ChatModelDialog {
        id: dialog
        agentId: shot.agentId
        currentModel: shot.currentModel
    }
}
