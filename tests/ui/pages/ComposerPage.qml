import QtQuick
import Varnel

// The bottom of a chat pane: the slash menu over the composer, wired the way the pane wires
// them, for the screenshots and the key tests. What the composer sends and stops is recorded.
Rectangle {
    id: page

    required property SlashMenuModel suggestions
    property bool streaming: false
    property bool inputEnabled: true
    property string agentId: ""
    property string agentName: ""
    property string statusOverride: ""
    property var sent: []
    property int stops: 0
    readonly property alias composer: composer

    color: Theme.background

    SlashMenu {
        objectName: "slashMenu"
        visible: page.suggestions.open
        suggestions: page.suggestions
        anchors.bottom: composer.top
        anchors.bottomMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(page.width - 48, 760)
    }

    Composer {
        id: composer
        objectName: "composer"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.bottomMargin: 12
        menuOpen: page.suggestions.open
        streaming: page.streaming
        inputEnabled: page.inputEnabled
        agentName: page.agentName
        agentColor: Theme.agentColor(page.agentId)
        statusOverride: page.statusOverride
        onMoveMenu: (delta) => page.suggestions.move(delta)
        onPickSelected: page.suggestions.pickSelected()
        onCloseMenu: page.suggestions.close()
        onEdited: (text) => page.suggestions.composerChanged(text)
        onSend: (text) => page.sent = page.sent.concat([text])
        onStop: page.stops += 1
    }

    Connections {
        target: page.suggestions
        function onPicked(completion, runsImmediately) {
            composer.setText(completion)
            composer.focusField()
            if (runsImmediately)
                page.sent = page.sent.concat([completion])
        }
    }
}
