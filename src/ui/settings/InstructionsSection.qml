import QtQuick
import QtQuick.Layouts
import Varnel

// The global instructions: the stored text once read, "Save" while the field differs from it,
// "Saved" when it does not. Unsaved text is dropped with the screen.
ColumnLayout {
    id: section

    required property SettingsModel settings

    spacing: 12

    SectionHeader {
        Layout.fillWidth: true
        title: qsTr("Instructions")
        line: qsTr("Rules every agent follows in every project. Rules for one project go in its NOBRA.md (the instructions button at the top of a chat).")
        FilledButton {
            objectName: "instructions-save"
            text: section.settings.saveText
            enabled: section.settings.canSaveInstructions
            onClicked: section.settings.saveInstructions()
        }
    }

    OutlinedTextArea {
        id: field
        objectName: "global-instructions"
        Layout.fillWidth: true
        enabled: section.settings.instructionsLoaded
        font: Theme.mono(13)
        minLines: 6
        maxLines: 14
        onTextChanged: section.settings.typedInstructions = text
        placeholderText: "- Reply in short, plain English\n- Explain risky commands before running them"
    }

    KitText {
        Layout.fillWidth: true
        text: qsTr("Sent to an agent when it starts a session, and again after you change them.")
        font: Theme.bodySmall
        color: Theme.textMuted
        wrapMode: Text.Wrap
    }

    property bool filled: false
    Connections {
        target: section.settings
        // The field takes the stored text once, when it arrives; later saves leave the typing alone.
        function onInstructionsChanged() {
            if (!section.filled && section.settings.instructionsLoaded) {
                section.filled = true
                field.text = section.settings.savedInstructions
            }
        }
    }
    Component.onCompleted: {
        if (settings.instructionsLoaded) {
            filled = true
            field.text = settings.savedInstructions
        }
    }
}
