import QtQuick
import QtQuick.Templates as T
import Varnel

// A modal dialog centred in the window: surface, border outline, rounded 16, the title in the
// medium title style at weight 600, the content (its children) below, and the buttons of
// `actions` at the bottom right. Escape and a press outside close it, unless dismissable is false.
T.Popup {
    id: dialog

    property string title: ""
    default property alias content: body.data
    property alias actions: actionRow.data
    property bool dismissable: true

    parent: T.Overlay.overlay
    modal: true
    focus: true
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 480, 480)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 24
    closePolicy: dismissable ? T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside : T.Popup.NoAutoClose

    contentItem: Column {
        spacing: 16
        Text {
            visible: dialog.title !== ""
            width: parent.width
            text: dialog.title
            textFormat: Text.PlainText
            font: Theme.weighted(Theme.titleMedium, 600)
            color: Theme.textPrimary
            wrapMode: Text.Wrap
        }
        Column {
            id: body
            width: parent.width
            spacing: 12
        }
        Row {
            id: actionRow
            visible: children.length > 0
            anchors.right: parent.right
            spacing: 8
        }
    }

    background: Rectangle {
        radius: Theme.dialogRadius
        color: Theme.surface
        border.width: 1
        border.color: Theme.border
    }

    T.Overlay.modal: ModalDim {}

    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 120 * Theme.motion } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 * Theme.motion } }
}
