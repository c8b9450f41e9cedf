import QtQuick
import QtQuick.Templates as T
import Varnel

// Qt Quick's fallback folder and file dialogs (where the system has no native ones) are made by Qt
// from its own QML, outside the views and their kit. This dresses one of them while it is open, in
// the theme shown and following a change of it: modal over the kit's dim like the kit's dialogs,
// its frame, rows and texts in the theme's palette, and its path bar on the theme's background
// with the theme's outline (Qt leaves that bar's fill white, whatever the palette says, so the
// path's light text could not be read in the dark theme).
QtObject {
    id: look

    // The dialog Qt made (a FolderDialogImpl or FileDialogImpl) and the path bar in its header.
    required property T.Popup dialog
    property T.Control pathBar: null
    // The bar's field for typing a path (Ctrl+L). Its style selects in the accent colour, which is
    // the text's own colour in the dark theme: a selected path would not show at all.
    property T.TextField pathField: null

    readonly property Component dim: Component {
        ModalDim {}
    }
    // Made here rather than in the bar: an item made inside the bar would join the path as one
    // more of its folders.
    readonly property Rectangle pathBarFill: Rectangle {
        color: Theme.background
        border.width: 1
        border.color: Theme.border
        radius: Theme.radius
    }

    // The palette roles those dialogs draw with: the frame (window, dark), the rows (light,
    // midlight while pressed, highlight blended in for the selected one, text and highlightedText
    // on them), the separators of the path (button) and Qt's own dim (shadow).
    function paintPalette(palette) {
        palette.window = Theme.surface
        palette.base = Theme.background
        palette.light = Theme.surface
        palette.midlight = Theme.surfaceRaised
        palette.button = Theme.border
        palette.dark = Theme.border
        palette.text = Theme.textPrimary
        palette.windowText = Theme.textPrimary
        palette.buttonText = Theme.textPrimary
        palette.highlight = Theme.accent
        palette.highlightedText = Theme.textPrimary
        palette.shadow = "black"
    }

    function paintItems(item) {
        if (item.palette)
            paintPalette(item.palette)
        for (let i = 0; i < item.children.length; ++i)
            paintItems(item.children[i])
    }

    // Set anew on every change of the theme, the dialog's own and every control's in it: a row
    // keeps the palette it was made with when the dialog's changes (Qt 6.4), so a row made in the
    // dark theme stayed dark, white text on grey, in the light one. A binding to the
    // roles would loop instead, as a palette announces itself changed whenever a role is set.
    function paint() {
        paintPalette(dialog.palette)
        if (pathField) {
            pathField.color = Theme.textPrimary
            pathField.selectionColor = Theme.selection
            pathField.selectedTextColor = Theme.textPrimary
        }
        if (dialog.background && dialog.background.parent)
            paintItems(dialog.background.parent)
    }

    readonly property Connections themeChanges: Connections {
        target: Theme
        function onPaletteChanged() { look.paint() }
    }

    Component.onCompleted: {
        paint()
        dialog.T.Overlay.modal = dim
        dialog.modal = true
        if (pathBar)
            pathBar.background = pathBarFill
    }
}
