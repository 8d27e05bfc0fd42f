import QtQuick
import QtQuick.Controls
import Quirn.Sidebar

// The palette's rows, scrolled to keep the highlighted one in view.
ListView {
    id: results
    required property CommandPaletteModel paletteModel
    objectName: "paletteResults"
    clip: true
    topMargin: 6
    bottomMargin: 6
    spacing: 2
    model: results.paletteModel.rows
    currentIndex: results.paletteModel.highlightedRow
    highlightFollowsCurrentItem: false
    onCurrentIndexChanged: if (currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
    delegate: PaletteRow { }
}
