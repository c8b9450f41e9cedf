import QtQuick
import Varnel

// The budget section of one agent as the connection dialog holds it: a scrolling card under
// its heading, for the screenshots.
Rectangle {
    id: shot

    property string agentId: "codex"

    color: Theme.background

    Flickable {
        anchors.fill: parent
        contentHeight: card.height + 48
        clip: true

        Rectangle {
            id: card
            x: Math.max(24, (shot.width - width) / 2)
            y: 24
            width: Math.min(560, shot.width - 48)
            height: content.implicitHeight + 48
            radius: Theme.dialogRadius
            color: Theme.surface
            border.width: 1
            border.color: Theme.border

            Column {
                id: content
                x: 24
                y: 24
                width: parent.width - 48
                spacing: 12

                KitText {
                    text: "Budget (API key only)"
                    font: Theme.weighted(Theme.titleSmall, 600)
                }
                BudgetSection {
                    objectName: "budgetSection"
                    width: parent.width
                    agentId: shot.agentId
                }
            }
        }
    }
}
