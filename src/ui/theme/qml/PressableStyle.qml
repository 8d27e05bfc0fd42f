import QtQuick

// Press feedback for a button: its label shrinks to `scale` about its centre
// while `pressed`, and eases back. Used as the label's transform:
//   transform: PressableStyle { scale: 0.96; pressed: area.pressed; target: label }
Scale {
    id: style
    // The factor while pressed; callers pick 0.92 to 0.98.
    property real scale: 0.96
    property bool pressed: false
    // The item the transform is on, for its centre.
    property Item target: null
    origin.x: target ? target.width / 2 : 0
    origin.y: target ? target.height / 2 : 0
    xScale: pressed ? scale : 1
    yScale: xScale
    Behavior on xScale { NumberAnimation { duration: 100; easing.type: Easing.OutQuad } }
}
