import QtQuick
import Varnel

// The label above a field of the skill editor.
KitText {
    font: Theme.weighted(Theme.labelMedium, 500)
    color: Theme.textMuted
}
