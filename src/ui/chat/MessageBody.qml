import QtQuick
import Varnel

// The text of one message: plain selectable text for user messages and the streaming reply,
// rendered markdown for finished agent replies, cut behind "Show the full message" when huge.
// Links are never opened: a tap copies the address. Right click offers Copy and Select all.
//
// The body style is 14.5 logical pixels and code 12.5, and Qt's font engine takes whole pixel
// sizes only: the text is laid out at twice its size and drawn at half scale (the page below), so
// both stay exact. Everything inside the page is in its doubled coordinates.
Item {
    id: body

    property string text: ""
    property bool markdown: false
    property bool live: false
    property bool expanded: false
    // A live body reads the reply's text here (text is then not used).
    property LiveReplyFeed feed: null
    // The width of the widest line is measured (implicitWidth), for a bubble that fits its text.
    // Never the text view's own implicit width: asking for it lays the whole text out twice at
    // every change, once unwrapped and once at the real width.
    property bool fitWidth: false
    // What the last rendering of the text took (ms); the list keeps the bodies that took long.
    readonly property real renderMs: view.renderMs
    // Not all of the text is in yet: the rest goes in over the next frames.
    readonly property bool filling: view.filling
    // The share of its laid-out size that the text is drawn at.
    readonly property real drawScale: 0.5
    // Asks the list to keep the message expanded (the flag lives in the model, by message id).
    signal expandRequested()

    implicitWidth: view.naturalWidth
    implicitHeight: (body.live ? edit.contentHeight : edit.height) * body.drawScale
                    + (expandButton.visible ? 8 + expandButton.height : 0)

    // Declared before the text view, so that it completes after it: the text goes into a
    // document whose view is complete and has its width, and is laid out once. Filled before the
    // view completed, it would be laid out again as the view takes its base address, its
    // contents and its width.
    MessageBodyView {
        id: view
        objectName: "bodyView"
        textDocument: edit.textDocument
        editor: edit
        layoutScale: 1 / body.drawScale
        text: body.text
        markdown: body.markdown
        live: body.live
        expanded: body.expanded
        feed: body.feed
        fitWidth: body.fitWidth
        textColor: Theme.textPrimary
        mutedColor: Theme.textMuted
        accentColor: Theme.accent
        surfaceRaisedColor: Theme.surfaceRaised
        borderColor: Theme.border
    }

    // The sight its text view draws reaches up to the start of a table or a code box cut at the
    // top, whose text would be passed over otherwise.
    BodyPage {
        id: page
        view: view
        width: body.width / body.drawScale
        height: edit.height
        scale: body.drawScale
        transformOrigin: Item.TopLeft

        // What the text layout cannot paint: code boxes, quote rules, rules and the lines of
        // tables, behind the text.
        Item {
            id: decorations
            width: edit.width
            height: edit.height
            TableLines {
                objectName: "tableLines"
                anchors.fill: parent
                view: view
                color: Theme.border
            }
            Repeater {
                model: view.decorations
                delegate: Rectangle {
                    required property var modelData
                    objectName: "decoration-" + modelData.kind
                    x: modelData.x
                    y: modelData.kind === "rule" ? modelData.y + modelData.height / 2 - 1 : modelData.y
                    width: modelData.kind === "quote" ? 6 : modelData.width
                    height: modelData.kind === "rule" ? 2 : modelData.height
                    radius: modelData.kind === "code" ? 16 : 0
                    color: modelData.kind === "code" ? Theme.surfaceRaised : Theme.border
                    border.width: modelData.kind === "code" ? 2 : 0
                    border.color: Theme.border
                }
            }
        }

        TextEdit {
            id: edit
            width: page.width
            // The text view lays all of its text out again for the scene whenever its own size
            // changes. A live reply grows at every flush: its view grows in steps of many lines,
            // so a flush draws only what arrived, whatever the length of the reply.
            height: body.live ? Math.ceil((contentHeight + 1) / liveHeightStep) * liveHeightStep : implicitHeight
            readonly property real liveHeightStep: 4096
            readOnly: true
            selectByMouse: true
            persistentSelection: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            font: view.bodyFont
            color: Theme.textPrimary
            selectionColor: Theme.selection
            selectedTextColor: Theme.textPrimary
            activeFocusOnPress: true

            onLinkActivated: link => {
                const toast = view.linkCopiedText(link)
                if (toast === "")
                    return
                App.copyText(link)
                Toasts.enqueue(toast, 2000)
            }

            HoverHandler {
                cursorShape: edit.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
            }

            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: eventPoint => {
                    const at = edit.mapToItem(body, eventPoint.position)
                    menuLoader.active = true
                    const menu = menuLoader.item as MenuPopup
                    menu.x = at.x
                    menu.y = at.y
                    menu.open()
                }
            }
        }
    }

    // Made at the first right click: a list makes a body each time a row comes into sight, and
    // few of them are ever right-clicked.
    Loader {
        id: menuLoader
        active: false
        // qmllint disable unqualified
        sourceComponent: MenuPopup {
            MenuRow {
                text: "Copy"
                iconName: "content_copy"
                enabled: edit.selectedText !== ""
                onClicked: edit.copy()
            }
            MenuRow {
                text: "Select all"
                iconName: "select_all"
                onClicked: edit.selectAll()
            }
        }
        // qmllint enable unqualified
    }

    // Made only under a cut text.
    Loader {
        id: expandButton
        active: view.expandLabel !== ""
        visible: active
        y: edit.height * body.drawScale + 8
        // qmllint disable unqualified
        sourceComponent: TextButton {
            leftPadding: 8
            text: view.expandLabel
            iconName: "unfold_more"
            onClicked: body.expandRequested()
        }
        // qmllint enable unqualified
    }
}
