pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Varnel

// A chat without messages: the brand mark, a greeting and three suggestions that go into the
// composer when tapped (nothing is sent).
T.ScrollView {
    id: empty

    signal suggestionChosen(string text)

    readonly property var suggestions: ["Explain how this project is organised",
        "Find bugs in the most recent changes", "/plan add a settings page"]

    contentWidth: availableWidth
    // A template scroll view places nothing itself: the bar goes along the right edge.
    T.ScrollBar.vertical: KitScrollBar {
        parent: empty
        x: empty.width - width
        height: empty.height
    }

    Item {
        width: empty.availableWidth
        height: Math.max(empty.availableHeight, column.height + 48)

        Column {
            id: column
            anchors.centerIn: parent
            width: Math.min(520, parent.width - 48)
            spacing: 0

            BrandMark {
                size: 40
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Item { width: 1; height: 18 }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "What are we building?"
                textFormat: Text.PlainText
                font: Theme.weighted(Theme.titleLarge, 600)
                color: Theme.textPrimary
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 8 }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Your message runs in this project folder. If an agent hits its limit, the next one continues the same task."
                textFormat: Text.PlainText
                font: Theme.bodyMedium
                color: Theme.textMuted
                wrapMode: Text.Wrap
                lineHeight: 1.4
            }
            Item { width: 1; height: 24 }
            Column {
                width: parent.width
                spacing: 8
                Repeater {
                    model: empty.suggestions
                    delegate: Suggestion {
                        required property string modelData
                        width: column.width
                        text: modelData
                        onClicked: empty.suggestionChosen(modelData)
                    }
                }
            }
        }
    }
}
