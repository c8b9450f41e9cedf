import QtQuick
import QtQuick.Templates as T
import Varnel

// A floating menu: surface, border outline, rounded 12, with a shadow. Its children (MenuRow,
// MenuDivider, anything) stack in a column. A row's click closes the menu when closeOnClick.
// It stays 8 pixels inside the window; rows that do not fit then scroll.
T.Popup {
    id: menu

    default property alias rows: column.data
    property bool closeOnClick: true
    property var _wired: []

    padding: 6
    margins: 8
    // The rows take the menu's width, so the column's own implicit width would only echo it: the
    // menu is as wide as its widest row wants to be.
    readonly property real _widestRow: {
        let widest = 0
        for (let i = 0; i < column.children.length; ++i)
            widest = Math.max(widest, column.children[i].implicitWidth)
        return widest
    }

    implicitWidth: Math.max(200, _widestRow + (scrollBar.visible ? scrollBar.width : 0) + leftPadding + rightPadding)
    implicitHeight: column.implicitHeight + topPadding + bottomPadding
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    focus: true

    contentItem: Flickable {
        implicitWidth: menu._widestRow
        implicitHeight: column.implicitHeight
        contentHeight: column.implicitHeight
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: interactive
        // Shown whenever rows lie below the fold.
        T.ScrollBar.vertical: KitScrollBar {
            id: scrollBar
            policy: T.ScrollBar.AlwaysOn
        }

        Column {
            id: column
            // Clear of the scroll bar, which would cover the rows' trailing marks.
            width: menu.availableWidth - (scrollBar.visible ? scrollBar.width : 0)
            spacing: 0
            onChildrenChanged: {
                for (let i = 0; i < children.length; ++i) {
                    const child = children[i]
                    child.width = Qt.binding(() => column.width)
                    if (child.clicked !== undefined && menu._wired.indexOf(child) < 0) {
                        menu._wired.push(child)
                        child.clicked.connect(() => { if (menu.closeOnClick) menu.close() })
                    }
                }
            }
        }
    }

    background: Item {
        // A soft shadow below the menu, from a few widening rings (no blur effects in this Qt).
        Repeater {
            model: 4
            delegate: Rectangle {
                required property int index
                anchors.fill: parent
                anchors.margins: -(index + 1) * 2
                anchors.topMargin: -(index + 1) * 2 + 4
                radius: Theme.menuRadius + (index + 1) * 2
                color: "transparent"
                border.width: 2
                border.color: Theme.shadow
                opacity: 0.5 / (index + 1)
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: Theme.menuRadius
            color: Theme.surface
            border.width: 1
            border.color: Theme.border
        }
    }

    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 90 * Theme.motion } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 90 * Theme.motion } }
}
