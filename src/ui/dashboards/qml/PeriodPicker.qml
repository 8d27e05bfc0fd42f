import QtQuick
import QtQuick.Controls
import Quirn.Dashboards

// The clean-up period: 30 days, 90 days or a year.
Row {
    id: bar
    required property CleanupModel cleanup
    objectName: "cleanupPeriod"
    width: 220
    Repeater {
        model: [{ "label": "30 days", "days": 30 }, { "label": "90 days", "days": 90 }, { "label": "1 year", "days": 365 }]
        Button {
            id: segment
            required property var modelData
            objectName: "period" + segment.modelData.days
            width: (segment.parent as PeriodPicker).width / 3
            checkable: true
            checked: (segment.parent as PeriodPicker).cleanup.days === segment.modelData.days
            text: segment.modelData.label
            onClicked: (segment.parent as PeriodPicker).cleanup.days = segment.modelData.days
        }
    }
}
