import QtQuick
import Varnel

// Whether an environment variable is set: a filled check in success, or an empty circle in
// textFaint; nothing until the answer is there. In: name (required).
Row {
    id: line

    required property string name

    visible: status.known
    spacing: 6

    EnvVarStatus {
        id: status
        scope: App.scope
        name: line.name
    }

    Icon {
        name: status.set ? "check_circle" : "radio_button_unchecked"
        size: 16
        color: status.set ? Theme.success : Theme.textFaint
        anchors.verticalCenter: parent.verticalCenter
    }
    KitText {
        objectName: "env-status"
        text: status.text
        font: Theme.bodySmall
        color: status.set ? Theme.success : Theme.textFaint
        anchors.verticalCenter: parent.verticalCenter
    }
}
