import QtQuick
import QtQuick.Templates as T
import Varnel

// One chat's transcript, newest at the bottom, growing upwards as older pages arrive; the
// greeting with its suggestions when the chat has no messages. The rows come from a
// MessageListModel; restoring (after the chat asks) and the composer belong to the chat pane.
//
// Not "pragma ComponentBehavior: Bound": Qt 6.4's Loader cannot make a bound component. qmllint
// then cannot tell that the ids named inside this file's components (the Loaders' and the
// delegates') are this file's own: the regions marked "qmllint disable unqualified" hold those
// components alone.
Item {
    id: root

    required property MessageListModel messages
    // The list itself, for the pane that watches its scrolling to load older pages.
    readonly property alias view: list

    // A restore button was tapped on the row of this message.
    signal restoreRequested(string messageId)
    // A suggestion of the empty chat was tapped; its text goes into the composer.
    signal suggestionChosen(string text)

    // Finished replies that took long to render, kept while their rows are out of sight.
    RenderedBodyCache {
        id: bodies
        parking: parking
        dark: Theme.dark
        body: Component {
            MessageBody {}
        }
    }
    Item {
        id: parking
        visible: false
    }

    EmptyChatState {
        anchors.fill: parent
        visible: root.messages.empty
        onSuggestionChosen: text => root.suggestionChosen(text)
    }

    ListView {
        id: list
        anchors.fill: parent
        visible: !root.messages.empty
        model: root.messages
        verticalLayoutDirection: ListView.BottomToTop
        // Rows scrolled past the top would otherwise paint over the chat's top bar.
        clip: true
        topMargin: 24
        bottomMargin: 12
        reuseItems: false
        boundsBehavior: Flickable.StopAtBounds
        // No row is current. A list view would otherwise make its first row current and keep an
        // invisible highlight gliding after it at 400 pixels a second: after a turn the current
        // row (the question) sits a whole reply away, and the window would draw every frame
        // until the highlight got there, tens of seconds after a long reply.
        currentIndex: -1
        T.ScrollBar.vertical: KitScrollBar {}

        // Showing the newest row, the list keeps showing it when it is resized (by the window, or
        // by the error banner above it): the offset would otherwise stay and leave the newest rows
        // below the edge.
        property bool atNewest: true
        // A list that runs upwards moves its own offset by the change of its height before it
        // tells of the new height, and measures the end against its old extents then: that move
        // says nothing of where the user is, so it is told from the height last handled.
        property real handledHeight: height
        onContentYChanged: if (!resizing && height === handledHeight) atNewest = atYEnd
        property bool resizing: false
        function keepNewest() {
            handledHeight = height
            if (!atNewest)
                return
            resizing = true
            positionViewAtBeginning()
            resizing = false
        }
        onHeightChanged: keepNewest()
        onWidthChanged: keepNewest()

        // qmllint disable unqualified
        delegate: Item {
            id: slot

            required property int index
            required property string messageId
            required property string kind
            required property string content
            required property string providerId
            required property string agentLabel
            required property string modelName
            required property string time
            required property bool live
            required property int liveLength
            required property var tools
            required property string liveStatus
            required property bool restorable
            required property bool expanded
            required property string renderKey

            // The newest row has nothing below it; the others keep 22 pixels to the next.
            readonly property real gap: index === 0 ? 0 : 22

            width: list.width
            height: (loader.item ? (loader.item as Item).height : 0) + gap

            Loader {
                id: loader
                // Centred in a column of at most 760 pixels, 24 from each side.
                width: Math.min(760, slot.width - 48)
                x: (slot.width - width) / 2
                sourceComponent: slot.kind === "user" ? userRow
                               : slot.kind === "agent" ? agentRow
                               : slot.kind === "loading" ? loadingRow : noticeRow
            }

            Component {
                id: userRow
                UserMessage {
                    width: loader.width
                    height: implicitHeight
                    text: slot.content
                    restorable: slot.restorable
                    expanded: slot.expanded
                    onRestoreRequested: root.restoreRequested(slot.messageId)
                    onExpandRequested: root.messages.setExpanded(slot.messageId, true)
                }
            }
            Component {
                id: agentRow
                AgentMessage {
                    width: loader.width
                    providerId: slot.providerId
                    agentLabel: slot.agentLabel
                    modelName: slot.modelName
                    time: slot.time
                    content: slot.content
                    live: slot.live
                    liveFeed: root.messages.liveFeed
                    bodyCache: bodies
                    renderKey: slot.renderKey
                    liveLength: slot.liveLength
                    tools: slot.tools
                    liveStatus: slot.liveStatus
                    restorable: slot.restorable
                    expanded: slot.expanded
                    onRestoreRequested: root.restoreRequested(slot.messageId)
                    onExpandRequested: root.messages.setExpanded(slot.messageId, true)
                }
            }
            Component {
                id: noticeRow
                NoticeItem {
                    width: loader.width
                    height: implicitHeight
                    text: slot.content
                    restorable: slot.restorable
                    onRestoreRequested: root.restoreRequested(slot.messageId)
                }
            }
            Component {
                id: loadingRow
                Item {
                    width: loader.width
                    height: 14 + 24
                    Spinner {
                        anchors.centerIn: parent
                        size: 14
                        stroke: 1.6
                    }
                }
            }
        }
        // qmllint enable unqualified
    }
}
