import QtQuick
import Varnel

// Text as the views draw it: plain (never rich, so outside text shows as typed), in the body
// style and textPrimary unless told otherwise.
Text {
    textFormat: Text.PlainText
    font: Theme.bodyMedium
    color: Theme.textPrimary
    elide: Text.ElideRight
}
