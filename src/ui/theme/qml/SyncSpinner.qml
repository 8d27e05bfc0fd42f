import QtQuick

// A ring with a turning arc; one turn every 0.85 s. It animates only while
// visible, so a window without a running sync draws no frames for it.
Item {
    id: root
    property real size: 14
    property real lineWidth: 2
    property color tint: theme.accent
    width: size
    height: size
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: root.lineWidth
        border.color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.16)
    }
    Canvas {
        id: arc
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            ctx.lineWidth = root.lineWidth;
            ctx.lineCap = "round";
            ctx.strokeStyle = root.tint;
            ctx.beginPath();
            const r = (root.size - root.lineWidth) / 2;
            ctx.arc(width / 2, height / 2, r, 0, 0.72 * 2 * Math.PI);
            ctx.stroke();
        }
        RotationAnimator on rotation {
            from: 0; to: 360; duration: 850
            loops: Animation.Infinite
            running: root.visible
        }
    }
}
