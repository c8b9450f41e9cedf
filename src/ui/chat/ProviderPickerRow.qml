import QtQuick
import QtQuick.Templates as T
import Varnel

// One row of the agent picker's menu, drawn from a row of ProviderPickerModel.menuRows: the
// Auto row, a divider, an agent with its status, or the model row. chosen(value) when picked.
T.ItemDelegate {
    id: row

    required property var modelData
    readonly property string kind: modelData.kind

    signal chosen(string value)

    objectName: kind === "agent" ? "picker-row-" + modelData.agentId : "picker-row-" + kind
    enabled: modelData.selectable
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    // Wide enough for its texts, up to a point: longer names are cut with an ellipsis.
    implicitWidth: kind === "divider" ? 100 : Math.min(420, Math.max(260, 30 + Math.max(nameText.implicitWidth, kind === "agent" ? statusText.implicitWidth : 0) + 24 + trailing.implicitWidth + leftPadding + rightPadding))
    // What the name and the status may take: the row less the icon and the trailing marks.
    readonly property real _textRoom: availableWidth - 30 - (trailing.implicitWidth > 0 ? trailing.implicitWidth + 12 : 0)
    implicitHeight: kind === "divider" ? 9 : 48
    leftPadding: 12
    rightPadding: 12

    onClicked: chosen(modelData.value)

    contentItem: Item {
        Rectangle {
            visible: row.kind === "divider"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width + row.leftPadding + row.rightPadding
            x: -row.leftPadding
            height: 1
            color: Theme.border
        }

        Row {
            id: rowContent
            visible: row.kind !== "divider"
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12

            Item {
                width: 18
                height: 18
                anchors.verticalCenter: parent.verticalCenter
                Icon {
                    visible: row.kind !== "agent"
                    anchors.centerIn: parent
                    name: row.kind === "model" ? "tune" : "auto_mode"
                    size: 18
                    color: Theme.textMuted
                }
                Rectangle {
                    visible: row.kind === "agent"
                    anchors.centerIn: parent
                    width: 8
                    height: 8
                    radius: 4
                    color: Theme.agentColor(row.modelData.agentId)
                    opacity: row.enabled ? 1 : 0.5
                }
            }

            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                KitText {
                    id: nameText
                    width: Math.min(implicitWidth, row._textRoom)
                    text: row.modelData.text
                    font: Theme.weighted(Theme.bodyMedium, row.modelData.bold ? 600 : 400)
                    color: row.enabled ? Theme.textPrimary : Theme.textMuted
                }
                KitText {
                    id: statusText
                    visible: row.kind === "agent"
                    width: Math.min(implicitWidth, row._textRoom)
                    text: row.modelData.statusText
                    font: Theme.bodySmall
                    color: Theme.statusColor(row.modelData.state)
                }
            }
        }

        Row {
            id: trailing
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            KitText {
                visible: row.kind === "model"
                text: row.modelData.trailing
                font: Theme.mono(12)
                color: Theme.textMuted
                anchors.verticalCenter: parent.verticalCenter
            }
            Icon {
                objectName: "picker-check"
                visible: row.modelData.checked
                name: "check"
                size: 18
                color: Theme.accent
                anchors.verticalCenter: parent.verticalCenter
            }
            Icon {
                visible: row.modelData.pin
                name: "push_pin"
                size: 16
                color: Theme.accent
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    background: Rectangle {
        visible: row.kind !== "divider"
        radius: 6
        color: (row.hovered || row.visualFocus) && row.enabled ? Theme.surfaceRaised : "transparent"
    }
}
