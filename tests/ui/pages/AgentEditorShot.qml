import QtQuick
import Varnel

// The agent editor over an empty window, for the screenshots. find(name) looks up an item of
// the dialog by its objectName; scrollToEnd() shows the foot of the form.
Rectangle {
    id: shot

    property string agentId: ""
    property string detectedExecutable: ""
    property alias dialog: editorDialog

    color: Theme.background

    function openDialog() {
        if (!editorDialog.opened)
            editorDialog.open()
    }

    function find(name) {
        return findIn(editorDialog.contentItem, name)
    }

    function findIn(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findIn(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    function scrollToEnd() {
        const scroller = find("editor-scroller")
        scroller.contentY = Math.max(0, scroller.contentHeight - scroller.height)
    }


    AgentEditorDialog {
        id: editorDialog
        agentId: shot.agentId
        detectedExecutable: shot.detectedExecutable
    }
}
