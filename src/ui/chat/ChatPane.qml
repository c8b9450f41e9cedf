pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Varnel

// The right-hand side of one open chat: the top bar, the error banner, the messages, the slash
// menu and the composer. Every rule is ChatPaneController's; this file lays out, forwards the
// composer's keys and opens the dialogs the controller asks for. The chat screen makes a new
// pane for every chat it opens, so nothing typed or scrolled here outlives its chat.
// In: chatId (required), projectId (for the title). Out: skillsRequested(projectDir) for the
// skills dialog, which the screen's owner shows.
Rectangle {
    id: pane

    required property string chatId
    property string projectId: ""
    signal skillsRequested(string projectDir)

    // For tests and for whoever drives the pane.
    readonly property alias controller: controller
    readonly property alias composer: composer
    readonly property alias messageList: messageList

    color: Theme.background

    ChatPaneController {
        id: controller
        scope: App.scope
        chatId: pane.chatId
        projectId: pane.projectId
        onClearComposer: composer.clear()
        onFocusComposer: composer.focusField()
        onScrollToBottomRequested: Qt.callLater(pane._scrollToBottom)
        onToastRequested: text => Toasts.show(text)
        onUsageDialogRequested: (usageDialog.createObject(pane) as UsageDialog).open()
        onSkillsDialogRequested: projectDir => pane.skillsRequested(projectDir)
        onInstructionsDialogRequested: (folder, name) => {
            instructionsDialog.createObject(pane, {folder: folder, projectName: name}).open()
        }
        onModelDialogRequested: (agentId, currentModel) => {
            modelDialog.agentId = agentId
            modelDialog.currentModel = currentModel
            modelDialog.open()
        }
    }

    MessageListModel {
        id: messages
        scope: App.scope
        chatId: pane.chatId
        // A first page shorter than the window pulls the next one in at once.
        onCountChanged: Qt.callLater(pane._checkOlder)
    }

    readonly property var _list: messageList.view
    // The list runs from the newest message at its bottom end: offsets count from there.
    readonly property real _newestY: _list.originY + _list.contentHeight + _list.bottomMargin - _list.height
    readonly property real _maxOffset: _list.contentHeight + _list.topMargin + _list.bottomMargin - _list.height

    function _checkOlder() {
        // Not before the list has laid its rows out: it measures nothing until then.
        if (!messageList.visible || _list.height <= 0 || _list.count === 0 || _list.contentHeight <= 0)
            return
        controller.listScrolled(_newestY - _list.contentY, _maxOffset)
    }
    function _scrollToBottom() {
        if (!messageList.visible || _list.height <= 0)
            return
        scrollAnimation.to = _newestY
        scrollAnimation.restart()
    }

    NumberAnimation {
        id: scrollAnimation
        target: pane._list
        property: "contentY"
        duration: 180 * Theme.motion
        easing.type: Easing.OutCubic
        // Rows measured on the way may have moved the end a little: finish exactly there (the
        // list's own positioning leaves out its bottom margin when it runs upwards).
        onFinished: pane._list.contentY = pane._newestY
    }

    Connections {
        target: pane._list
        function onContentYChanged() { pane._checkOlder() }
        function onContentHeightChanged() { pane._checkOlder() }
    }

    Connections {
        target: controller.suggestions
        function onPicked(completion, runsImmediately) {
            composer.setText(completion)
            composer.focusField()
            if (runsImmediately)
                controller.send(completion)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ChatPaneTopBar {
            objectName: "topBar"
            Layout.fillWidth: true
            chatId: pane.chatId
            title: controller.title
            projectLabel: controller.projectLabel
            folder: controller.hasFolder ? controller.folder : ""
            noRestorePoints: controller.noRestorePoints
            onInstructionsRequested: controller.openInstructions()
            onPickerFinished: composer.focusField()
        }

        ErrorBanner {
            objectName: "errorBannerRow"
            Layout.fillWidth: true
            visible: controller.errorMessage !== ""
            message: controller.errorMessage
            onDismissed: controller.dismissError()
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            MessageList {
                id: messageList
                objectName: "messageList"
                anchors.fill: parent
                visible: !controller.loading
                messages: messages
                onRestoreRequested: messageId => {
                    restoreDialog.messageId = messageId
                    restoreDialog.ask()
                }
                onSuggestionChosen: text => {
                    composer.setText(text)
                    composer.focusField()
                }
            }

            SlashMenu {
                objectName: "slashMenu"
                visible: controller.suggestions.open
                suggestions: controller.suggestions
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 4
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width - 48, 760)
            }
        }

        Composer {
            id: composer
            objectName: "composer"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 8
            Layout.bottomMargin: 12
            menuOpen: controller.suggestions.open
            streaming: controller.streaming
            inputEnabled: controller.composerEnabled
            agentName: controller.agentName
            agentColor: Theme.agentColor(controller.agentId)
            statusOverride: controller.queuedLine
            onMoveMenu: delta => controller.suggestions.move(delta)
            onPickSelected: controller.suggestions.pickSelected()
            onCloseMenu: controller.suggestions.close()
            onEdited: text => controller.composerChanged(text)
            onSend: text => controller.send(text)
            onStop: controller.stop()
        }
    }

    ConfirmDialog {
        id: restoreDialog
        objectName: "restoreDialog"
        property string messageId: ""
        width: Math.min(pane.width - 48, 420 + leftPadding + rightPadding)
        title: "Restore files?"
        message: "Files in this project go back to how they were at this point. Changes made after it, by agents or by you, are undone.\n\nThe current files are saved first, so you can restore them again from the note this adds. Ignored files and your staged changes are not touched."
        cancelText: "Cancel"
        actionText: "Restore files"
        onAnswered: yes => {
            composer.focusField()
            if (yes)
                controller.restore(messageId)
        }
    }

    ChatModelDialog {
        id: modelDialog
        objectName: "modelDialog"
        agentId: ""
        onChosen: name => controller.modelChosen(name)
        onCancelled: controller.modelDialogCancelled()
        onClosed: composer.focusField()
    }

    Component {
        id: usageDialog
        UsageDialog {
            onClosed: {
                composer.focusField()
                destroy()
            }
        }
    }

    Component {
        id: instructionsDialog
        ProjectInstructionsDialog {
            onClosed: {
                composer.focusField()
                destroy()
            }
        }
    }
}
