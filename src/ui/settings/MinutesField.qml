import QtQuick
import Varnel

// The cooldown minutes: digits only, committed on Enter and when the focus leaves. The stored
// value replaces the text only while the user is not typing in it.
Row {
    id: minutes

    required property SettingsModel settings

    spacing: 8

    OutlinedField {
        id: field
        objectName: "cooldown-minutes"
        width: 72
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: TextInput.AlignRight
        allowedCharacters: "[0-9]"
        text: String(minutes.settings.cooldownMinutes)

        function commit() {
            text = minutes.settings.commitMinutes(text)
        }

        onAccepted: commit()
        onActiveFocusChanged: {
            if (!activeFocus)
                commit()
        }

        Connections {
            target: minutes.settings
            function onPreferencesChanged() {
                if (!field.activeFocus)
                    field.text = String(minutes.settings.cooldownMinutes)
            }
        }
    }
    KitText {
        anchors.verticalCenter: parent.verticalCenter
        text: qsTr("min")
        color: Theme.textMuted
    }
}
