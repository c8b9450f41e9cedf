import QtQuick
import Varnel

// One built-in agent on the agents page: its state, the command that gets it going, its plan
// warning and the button to the connection options. The texts come from OnboardingCardList.
Rectangle {
    id: card

    required property string agentId
    required property string name
    required property string description
    required property bool spinning
    required property bool ready
    required property string badgeText
    required property string commandLabel
    required property string command
    required property string planWarning
    required property string connectText

    signal connectRequested(string agentId)

    objectName: "card-" + agentId
    implicitHeight: content.implicitHeight + 32
    // A finished check changes what the card holds: it grows or shrinks smoothly, and the page
    // around it glides along instead of jumping.
    height: implicitHeight
    Behavior on height {
        NumberAnimation {
            duration: 200 * Theme.motion
            easing.type: Easing.OutCubic
        }
    }
    clip: true
    radius: Theme.radius + 4
    color: Theme.surface
    border.width: 1
    border.color: Theme.border

    Column {
        id: content
        x: 16
        y: 16
        width: card.width - 32
        spacing: 12

        Item {
            width: content.width
            height: Math.max(heading.implicitHeight, 20)

            Rectangle {
                id: dot
                width: 9
                height: 9
                radius: 4.5
                y: 6
                color: Theme.agentColor(card.agentId)
            }
            Column {
                id: heading
                anchors.left: dot.right
                anchors.leftMargin: 10
                anchors.right: badge.left
                anchors.rightMargin: 12
                spacing: 2
                KitText {
                    width: heading.width
                    text: card.name
                    font: Theme.weighted(Theme.bodyLarge, 500)
                }
                KitText {
                    width: heading.width
                    visible: card.description !== ""
                    text: card.description
                    font: Theme.bodySmall
                    color: Theme.textFaint
                }
            }
            Row {
                id: badge
                objectName: "badge-" + card.agentId
                anchors.right: parent.right
                y: 1
                spacing: 6
                Spinner {
                    visible: card.spinning
                    size: 14
                    anchors.verticalCenter: parent.verticalCenter
                }
                Icon {
                    visible: !card.spinning
                    name: card.ready ? "check_circle" : "radio_button_unchecked"
                    size: 16
                    color: card.ready ? Theme.success : Theme.warning
                    anchors.verticalCenter: parent.verticalCenter
                }
                KitText {
                    visible: !card.spinning
                    text: card.badgeText
                    font: Theme.weighted(Theme.labelMedium, 500)
                    color: card.ready ? Theme.success : Theme.warning
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }

        Column {
            width: content.width
            visible: card.command !== ""
            spacing: 6
            KitText {
                text: card.commandLabel
                font: Theme.bodySmall
                color: Theme.textMuted
            }
            CommandBox {
                objectName: "command-" + card.agentId
                width: content.width
                command: card.command
            }
        }

        KitText {
            objectName: "warning-" + card.agentId
            width: content.width
            visible: card.planWarning !== ""
            text: card.planWarning
            font: Theme.bodySmall
            color: Theme.warning
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }

        TextButton {
            objectName: "connect-" + card.agentId
            visible: card.connectText !== ""
            x: -8
            text: card.connectText
            iconName: "vpn_key"
            // Kept in its place while the agent is checked again; usable once the answer is in.
            enabled: !card.spinning
            onClicked: card.connectRequested(card.agentId)
        }
    }
}
