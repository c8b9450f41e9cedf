import QtQuick
import QtQuick.Layouts
import Varnel

// The chat pane's top bar, 52 high: the chat's title, the project label (the folder as its
// tooltip), "No restore points" when the folder is no git repository, and on the right the
// instructions button and the agent picker.
// In: chatId (for the agent picker), title, projectLabel, folder ("" when the chat has none: no
// label, no button), noRestorePoints. Out: instructionsRequested(), pickerFinished() once the
// agent picker's menu and dialog are closed.
Rectangle {
    id: bar

    required property string chatId
    property string title: ""
    property string projectLabel: ""
    property string folder: ""
    property bool noRestorePoints: false
    signal instructionsRequested()
    signal pickerFinished()

    implicitHeight: 52
    color: Theme.background

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 12
        spacing: 12

        KitText {
            id: titleText
            objectName: "chatTitle"
            // As wide as the title, narrower (with an ellipsis) when the bar runs out of room.
            Layout.preferredWidth: Math.ceil(titleMetrics.advanceWidth) + 1
            Layout.minimumWidth: Math.min(40, Layout.preferredWidth)
            text: bar.title
            font: Theme.weighted(Theme.titleSmall, 500)
            elide: Text.ElideRight
            maximumLineCount: 1
            TextMetrics {
                id: titleMetrics
                font: titleText.font
                text: titleText.text
            }
        }
        KitText {
            id: projectText
            objectName: "projectLabel"
            visible: bar.folder !== ""
            Layout.preferredWidth: Math.min(240, Math.ceil(labelMetrics.advanceWidth) + 1)
            Layout.minimumWidth: Math.min(40, Layout.preferredWidth)
            text: bar.projectLabel
            font: Theme.bodySmall
            color: Theme.textFaint
            elide: Text.ElideRight
            maximumLineCount: 1
            TextMetrics {
                id: labelMetrics
                font: projectText.font
                text: projectText.text
            }
            HoverTip {
                text: bar.folder
            }
        }
        Item {
            objectName: "noRestorePoints"
            visible: bar.noRestorePoints
            implicitWidth: marker.implicitWidth
            implicitHeight: marker.implicitHeight
            Row {
                id: marker
                spacing: 4
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "history_toggle_off"
                    size: 15
                    color: Theme.warning
                }
                KitText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "No restore points"
                    font: Theme.bodySmall
                    color: Theme.warning
                }
            }
            HoverTip {
                text: "This folder is not a git repository, so Nobra cannot save restore points before agents change files. Run \"git init\" in it to turn them on."
            }
        }
        Item {
            Layout.fillWidth: true
        }
        // The button and the picker keep their whole width; the title and the project label
        // give way, with their ellipsis.
        IconButton {
            objectName: "instructionsButton"
            Layout.minimumWidth: implicitWidth
            visible: bar.folder !== ""
            iconName: "rule"
            tooltip: "Project instructions (NOBRA.md)"
            onClicked: bar.instructionsRequested()
        }
        ProviderPicker {
            Layout.minimumWidth: implicitWidth
            chatId: bar.chatId
            onFinished: bar.pickerFinished()
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.border
    }
}
