import QtQuick
import Quirn.List

// The inbox filter menu's entries, which choose through `toolbar`.
Column {
    required property ListToolbarModel toolbar
    signal chosen()
}
