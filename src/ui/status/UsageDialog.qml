pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Varnel

// The "Agents and limits" dialog of the /usage command: every agent with its state or the time
// its limit ends, its budget use and the models at their limit. It changes nothing.
// In: nothing; it reads the run through App.scope. open() shows it; closed() tells the owner it
// is gone (Close, Escape or a press outside).
ModalDialog {
    id: dialog

    width: Math.min(parent ? parent.width - 48 : 508, 460 + leftPadding + rightPadding)
    title: "Agents and limits"

    UsageDialogModel {
        id: usage
        scope: App.scope
        // Budget readings are watched only while the dialog shows.
        active: dialog.visible
    }

    Flickable {
        id: scroller
        width: parent.width
        height: Math.min(contentHeight, Math.max(120, (dialog.parent ? dialog.parent.height : 600) - 260))
        contentHeight: blocks.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // Shown whenever blocks lie below the fold, so the last agents are not missed.
        T.ScrollBar.vertical: KitScrollBar {
            id: scrollBar
            policy: T.ScrollBar.AlwaysOn
        }

        Column {
            id: blocks
            // Clear of the scroll bar, which would cover the states at the right.
            width: scroller.width - (scrollBar.visible ? scrollBar.width + 4 : 0)
            spacing: 14

            Repeater {
                model: usage.blocks
                delegate: Column {
                    id: block

                    required property var modelData

                    objectName: "usage-block-" + modelData.agentId
                    width: blocks.width
                    spacing: 4

                    Item {
                        width: parent.width
                        height: 22

                        Rectangle {
                            width: 8
                            height: 8
                            radius: 4
                            color: Theme.agentColor(block.modelData.agentId)
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        KitText {
                            x: 18
                            width: parent.width - x - stateLabel.implicitWidth - 12
                            anchors.verticalCenter: parent.verticalCenter
                            text: block.modelData.name
                        }
                        KitText {
                            id: stateLabel
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: block.modelData.stateText
                            font: Theme.bodySmall
                            color: Theme.statusColor(block.modelData.state)
                        }
                    }

                    KitText {
                        visible: block.modelData.budgetLine !== ""
                        x: 18
                        width: parent.width - x
                        text: block.modelData.budgetLine
                        font: Theme.bodySmall
                        color: block.modelData.budgetWarning ? Theme.warning : Theme.textMuted
                    }

                    Repeater {
                        model: block.modelData.models
                        delegate: Item {
                            required property var modelData

                            width: block.width
                            height: 20

                            KitText {
                                x: 18
                                width: parent.width - x - when.implicitWidth - 12
                                anchors.verticalCenter: parent.verticalCenter
                                text: parent.modelData.model
                                font: Theme.mono(12)
                                color: Theme.textMuted
                            }
                            KitText {
                                id: when
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                text: parent.modelData.when
                                font: Theme.bodySmall
                                color: Theme.warning
                            }
                        }
                    }
                }
            }
        }
    }

    KitText {
        objectName: "usage-footnote"
        width: parent.width
        topPadding: 6
        wrapMode: Text.Wrap
        elide: Text.ElideNone
        text: usage.footnote
        font: Theme.bodySmall
        color: Theme.textFaint
    }

    actions: [
        TextButton {
            text: "Close"
            onClicked: dialog.close()
        }
    ]
}
