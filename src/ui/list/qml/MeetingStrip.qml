import QtQuick
import Quirn.List

// The row of today's meeting cards, which act through `greeting`.
Row {
    required property GreetingModel greeting
    spacing: 8
}
