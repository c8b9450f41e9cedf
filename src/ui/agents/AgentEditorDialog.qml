import QtQuick
import QtQuick.Layouts
import Varnel

// The agent editor: adds a custom agent, edits one, or adjusts a built-in one; tests the
// configuration in its fields without storing it; removes a custom agent, resets a built-in one
// and opens its sign-in and API-key dialog.
// In: agentId (the agent to edit; "" adds one), detectedExecutable (a program found on this
// computer, for a new agent). open() shows it and fills the fields from the stored agent.
// Out: saved(), removed() or resetDone() once stored, just before it closes itself; closed()
// however it closes. Closing it ends a test that is still running.
//
// Not "pragma ComponentBehavior: Bound": Qt 6.4's Loader cannot make a bound component. qmllint
// then cannot tell that the ids named inside this file's components (the Loaders' and the
// delegates') are this file's own: the regions marked "qmllint disable unqualified" hold those
// components alone.
ModalDialog {
    id: dialog

    property string agentId: ""
    property string detectedExecutable: ""
    signal saved()
    signal removed()
    signal resetDone()

    property string _pending: ""

    width: Math.min(parent ? parent.width - 48 : 680, 680)
    title: editor.title

    onAboutToShow: editor.load()
    // Whoever closes it (the root view does, for "Show again") closes what it opened over itself.
    onClosed: {
        editor.dismiss()
        connectDialog.close()
        removeConfirm.close()
    }

    AgentEditorModel {
        id: editor
        scope: App.scope
        agentId: dialog.agentId
        detectedExecutable: dialog.detectedExecutable
        onCloseRequested: {
            const action = dialog._pending
            dialog._pending = ""
            dialog.close()
            if (action === "save")
                dialog.saved()
            else if (action === "remove")
                dialog.removed()
            else if (action === "reset")
                dialog.resetDone()
        }
    }

    // What a button did is shown: the test panel while the test runs and once it has ended,
    // the message of a failed check.
    Connections {
        target: editor.test
        function onChanged() {
            if (editor.test.running)
                scroller.reveal(testPanel)
        }
        function onFinished() { scroller.reveal(testPanel) }
    }
    function _revealError() {
        if (editor.errorText !== "")
            scroller.reveal(errorLine)
    }

    FormScroller {
        id: scroller
        objectName: "editor-scroller"
        fadeName: "editor-more-below"
        width: parent.width
        height: Math.min(contentHeight, Math.max(160, (dialog.parent ? dialog.parent.height : 700) - 210))
        contentHeight: form.implicitHeight

        Column {
            id: form
            width: scroller.width - 14
            spacing: 16

            Column {
                visible: editor.isBuiltIn
                width: parent.width
                spacing: 6
                Label { text: qsTr("Run command") }
                TextEdit {
                    objectName: "builtin-run-command"
                    width: parent.width
                    text: editor.builtInRunCommand
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                    font: Theme.mono(13)
                    color: Theme.textMuted
                    selectionColor: Theme.selection
                    selectedTextColor: Theme.textPrimary
                }
            }

            FormField {
                visible: !editor.isBuiltIn
                form: editor
                key: "name"
                label: qsTr("Name")
                hint: qsTr("My agent")
                mono: false
            }
            FormField {
                visible: !editor.isBuiltIn
                form: editor
                key: "runCommand"
                label: qsTr("Run command")
                hint: qsTr("aider --message {prompt} --yes-always")
                help: editor.runHelp
            }
            FormField {
                visible: !editor.isBuiltIn
                form: editor
                key: "versionCommand"
                label: qsTr("Version command")
                hint: qsTr("aider --version")
                help: qsTr("Used to check that it is installed.")
            }

            Column {
                width: parent.width
                spacing: 6
                Label { text: qsTr("Program path (optional)") }
                Row {
                    width: parent.width
                    spacing: 8
                    BoundField {
                        id: pathField
                        objectName: "field-programPath"
                        form: editor
                        key: "programPath"
                        width: parent.width - browseButton.width - parent.spacing
                        placeholderText: qsTr("Found on PATH")
                        font: Theme.mono(13)
                    }
                    OutlinedButton {
                        id: browseButton
                        objectName: "browseButton"
                        anchors.verticalCenter: pathField.verticalCenter
                        text: qsTr("Browse")
                        onClicked: editor.browse()
                    }
                }
                FieldHelp { text: qsTr("Only needed if the program is installed somewhere %1 does not look.").arg(Product.name) }
            }

            Column {
                width: parent.width
                spacing: 6
                Label { text: qsTr("Limit messages") }
                OutlinedTextArea {
                    id: patternsField
                    objectName: "field-limitPatterns"
                    width: parent.width
                    minLines: 2
                    maxLines: 4
                    Component.onCompleted: text = editor.limitPatterns
                    // The field's own TextEdit says when the text changes.
                    Connections {
                        target: patternsField.area
                        function onTextChanged() {
                            if (editor.limitPatterns !== patternsField.text)
                                editor.limitPatterns = patternsField.text
                        }
                    }
                    Connections {
                        target: editor
                        function onFieldsChanged() {
                            if (patternsField.text !== editor.limitPatterns)
                                patternsField.text = editor.limitPatterns
                        }
                    }
                }
                FieldHelp { text: qsTr("One per line. When the agent prints one of these, %1 treats it as out of usage and switches agents.").arg(Product.name) }
            }

            FormField {
                visible: !editor.isBuiltIn
                form: editor
                key: "modelArguments"
                label: qsTr("Model arguments (optional)")
                hint: qsTr("--model {model}")
                help: qsTr("How this CLI chooses a model; {model} is replaced by the name. Check its --help.")
            }

            Column {
                visible: editor.modelChoice === "builtIn"
                width: parent.width
                spacing: 6
                Label { text: qsTr("Default model") }
                Loader {
                    width: parent.width
                    active: editor.modelChoice === "builtIn" && editor.agentId !== ""
                    // qmllint disable unqualified
                    sourceComponent: ModelField {
                        id: modelField
                        objectName: "builtin-model-field"
                        width: parent ? parent.width : 0
                        agentId: editor.agentId
                        Component.onCompleted: text = editor.defaultModel
                        onTextChanged: {
                            if (editor.defaultModel !== text)
                                editor.defaultModel = text
                        }
                        Connections {
                            target: editor
                            function onFieldsChanged() {
                                if (modelField.text !== editor.defaultModel)
                                    modelField.text = editor.defaultModel
                            }
                        }
                    }
                    // qmllint enable unqualified
                }
                FieldHelp { text: qsTr("Used in every chat unless a chat picks another one. Empty: the CLI's own default.") }
            }
            FormField {
                visible: editor.modelChoice === "builtIn"
                form: editor
                key: "fallbackModels"
                label: qsTr("Fallback models (optional)")
                hint: qsTr("sonnet, opus")
                help: qsTr("When the model hits its usage limit, these are tried in order before switching to the next agent.")
            }
            FormField {
                visible: editor.modelChoice === "custom"
                form: editor
                key: "defaultModel"
                label: qsTr("Default model (optional)")
                hint: qsTr("The CLI's default")
                help: qsTr("Used when the model arguments above are set.")
            }

            FormField {
                form: editor
                key: "resetPattern"
                label: qsTr("Reset time pattern (optional)")
                hint: "resets at ([^\\n]+)"
                help: qsTr("A regular expression whose first group captures the reset time. Common phrases are understood without it.")
            }

            Column {
                width: parent.width
                spacing: 8
                Label { text: qsTr("Extra arguments per permission mode") }
                Repeater {
                    model: [
                        {key: "askFlags", label: qsTr("Ask")},
                        {key: "autoEditFlags", label: qsTr("Edit files")},
                        {key: "fullAutoFlags", label: qsTr("Full auto")},
                        {key: "planFlags", label: qsTr("Plan (/plan)")}
                    ]
                    // qmllint disable unqualified
                    delegate: Row {
                        required property var modelData
                        width: form.width
                        spacing: 12
                        KitText {
                            width: 110
                            anchors.verticalCenter: parent.verticalCenter
                            text: parent.modelData.label
                            color: Theme.textMuted
                        }
                        BoundField {
                            objectName: "field-" + parent.modelData.key
                            form: editor
                            key: parent.modelData.key
                            width: parent.width - 122
                            placeholderText: qsTr("none")
                            font: Theme.mono(13)
                        }
                    }
                    // qmllint enable unqualified
                }
            }

            ToggleSwitch {
                objectName: "enabledSwitch"
                text: qsTr("Use this agent")
                checked: editor.agentEnabled
                onToggled: editor.agentEnabled = checked
            }

            AgentTestPanel {
                id: testPanel
                objectName: "testPanel"
                width: parent.width
                run: editor.test
            }

            KitText {
                id: errorLine
                objectName: "editor-error"
                visible: editor.errorText !== ""
                width: parent.width
                text: editor.errorText
                color: Theme.danger
                wrapMode: Text.Wrap
                elide: Text.ElideNone
            }
        }
    }

    actions: [
        RowLayout {
            width: dialog.availableWidth
            spacing: 4

            TextButton {
                objectName: "resetButton"
                visible: editor.isBuiltIn
                text: qsTr("Reset to defaults")
                onClicked: {
                    dialog._pending = "reset"
                    editor.resetToDefaults()
                }
            }
            TextButton {
                objectName: "signInButton"
                visible: editor.isBuiltIn
                text: qsTr("Sign-in and API key")
                iconName: "vpn_key"
                onClicked: connectDialog.open()
            }
            TextButton {
                objectName: "removeButton"
                visible: editor.canRemove
                dangerText: true
                text: qsTr("Remove")
                onClicked: removeConfirm.ask()
            }
            Item { Layout.fillWidth: true }
            OutlinedButton {
                objectName: "testButton"
                text: qsTr("Test")
                iconName: "play_arrow"
                enabled: !editor.test.running
                onClicked: {
                    editor.runTest()
                    dialog._revealError()
                }
            }
            TextButton {
                objectName: "cancelButton"
                text: qsTr("Cancel")
                onClicked: dialog.close()
            }
            FilledButton {
                objectName: "saveButton"
                text: editor.primaryText
                onClicked: {
                    dialog._pending = "save"
                    editor.save()
                    dialog._revealError()
                }
            }
        }
    ]

    ConfirmDialog {
        id: removeConfirm
        title: editor.removeTitle
        message: qsTr("%1 stops using it. The program itself is not uninstalled.").arg(Product.name)
        actionText: qsTr("Remove")
        danger: true
        onAnswered: yes => {
            if (yes) {
                dialog._pending = "remove"
                editor.remove()
            }
        }
    }

    AgentConnectDialog {
        id: connectDialog
        agentId: editor.isBuiltIn ? editor.agentId : ""
    }

    component Label: KitText {
        font: Theme.weighted(Theme.bodyMedium, 600)
    }

    // Selectable, so that a command in it ("aider --help") can be copied.
    component FieldHelp: SelectableText {
        width: parent ? parent.width : 0
        font: Theme.bodySmall
        color: Theme.textFaint
    }

    // A one-line field that writes its text into the form's property named key and follows it
    // when the form changes it (opening, "Browse").
    component BoundField: OutlinedField {
        id: bound
        required property AgentEditorModel form
        required property string key
        function pull() {
            if (text !== form[key])
                text = form[key]
        }
        Component.onCompleted: pull()
        onTextChanged: {
            if (form[key] !== text)
                form[key] = text
        }
        Connections {
            target: bound.form
            function onFieldsChanged() { bound.pull() }
        }
    }

    component FormField: Column {
        id: field
        required property AgentEditorModel form
        required property string key
        property string label: ""
        property string hint: ""
        property string help: ""
        property bool mono: true
        width: parent ? parent.width : 0
        spacing: 6
        Label { text: field.label }
        BoundField {
            objectName: "field-" + field.key
            width: parent.width
            form: field.form
            key: field.key
            placeholderText: field.hint
            font: field.mono ? Theme.mono(13) : Theme.bodyMedium
        }
        FieldHelp {
            visible: field.help !== ""
            text: field.help
        }
    }
}
