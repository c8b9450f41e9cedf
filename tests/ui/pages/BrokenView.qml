import QtQuick

// Fails while it is being built: its type does not exist.
NoSuchItem {
}
