import QtQuick

// A row of violet chips, one per {label, value}, each handing its value on.
Row {
    id: row

    property var chips: []
    property bool busy: false

    signal picked(string value)

    spacing: 6

    Repeater {
        model: row.chips
        delegate: SuggestionChip {
            id: chip
            required property var modelData
            readonly property ChipRow host: chip.parent as ChipRow
            objectName: "chip:" + chip.modelData.label
            label: chip.modelData.label
            enabled: chip.host !== null && !chip.host.busy
            onClicked: chip.host.picked(chip.modelData.value)
        }
    }
}
