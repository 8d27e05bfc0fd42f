import QtQuick
import Quirn.Dashboards

// A column that hands the calendar's state to the rows it holds: they read
// `(row.parent as DayColumn).model`.
Column {
    property CalendarModel model: null
}
