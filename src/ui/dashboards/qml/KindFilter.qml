import QtQuick
import QtQuick.Controls
import Quirn.Dashboards

// One segment per kind of file; the checked one is the list's kind.
Row {
    id: bar
    required property AttachmentsModel files
    objectName: "kindFilter"
    Repeater {
        model: bar.files.kinds
        Button {
            id: segment
            required property string modelData
            objectName: "kind" + segment.modelData
            checkable: true
            checked: (segment.parent as KindFilter).files.kind === segment.modelData
            text: segment.modelData
            onClicked: (segment.parent as KindFilter).files.kind = segment.modelData
        }
    }
}
