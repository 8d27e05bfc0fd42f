import QtQuick
import QtQuick.Controls
import Quirn.Theme

// One control of the format bar: a letter or mark in a 28 × 28 square.
Item {
    id: root
    property string label: ""
    property string help: ""
    property bool bold: false
    property bool italic: false
    property bool underline: false
    property bool strikeout: false
    signal clicked()
    implicitWidth: 28
    implicitHeight: 28
    Rectangle {
        anchors.fill: parent
        radius: 7
        color: area.containsMouse ? Theme.primaryAt(0.08) : "transparent"
    }
    Text {
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: root.label
        color: Theme.secondary
        font.pixelSize: Theme.font(13)
        font.bold: root.bold
        font.italic: root.italic
        font.underline: root.underline
        font.strikeout: root.strikeout
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.clicked()
    }
    ToolTip.visible: help.length > 0 && area.containsMouse
    ToolTip.text: help
    ToolTip.delay: 600
}
