import QtQuick
import Varnel

// The connection dialog of one agent over an empty window, for the screenshots.
// scrollTo(fraction) scrolls its content; find(name) looks up an item by its objectName.
Rectangle {
    id: shot

    property string agentId: "codex"
    property alias dialog: connectDialog

    color: Theme.background

    function find(name) {
        return findIn(connectDialog.contentItem, name)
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

    function scrollTo(fraction) {
        const scroller = find("connect-scroller")
        scroller.contentY = Math.max(0, (scroller.contentHeight - scroller.height) * fraction)
    }

    function openDialog() {
        if (!connectDialog.opened)
            connectDialog.open()
    }

    AgentConnectDialog {
        id: connectDialog
        agentId: shot.agentId
    }
}
