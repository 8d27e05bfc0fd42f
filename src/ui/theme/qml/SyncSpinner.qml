import QtQuick
import Quirn.Theme

// A faint ring with an arc over 0.72 of it that fades in along its length,
// one turn every 0.85 s. The angle comes from the clock, so every spinner on
// screen turns in step. It draws frames only while visible.
Item {
    id: root
    property real size: 14
    property real lineWidth: 2
    property color tint: Theme.accent
    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    Rectangle {
        objectName: "spinnerTrack"
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: root.lineWidth
        border.color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.16)
    }
    Canvas {
        id: arc
        objectName: "spinnerArc"
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            const cx = width / 2, cy = height / 2;
            // Conical gradients run counter-clockwise from their start; the
            // arc runs clockwise from 0, so the stops go from the end back.
            // Just past either end lie the round caps: clear at the tail,
            // solid at the head.
            const g = ctx.createConicalGradient(cx, cy, 0);
            const solid = root.tint, clear = Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0);
            g.addColorStop(0.0, clear);
            g.addColorStop(0.14, clear);
            g.addColorStop(0.2, solid);
            g.addColorStop(1 - 0.72, solid);
            g.addColorStop(1.0, clear);
            ctx.lineWidth = root.lineWidth;
            ctx.lineCap = "round";
            ctx.strokeStyle = g;
            ctx.beginPath();
            const r = (root.size - root.lineWidth) / 2;
            ctx.arc(cx, cy, r, 0, 0.72 * 2 * Math.PI);
            ctx.stroke();
        }
        Connections {
            target: root
            function onTintChanged() { arc.requestPaint() }
            function onSizeChanged() { arc.requestPaint() }
            function onLineWidthChanged() { arc.requestPaint() }
        }
    }
    // Seconds since 1 January 2001 as the phase's origin.
    function angleAt(msSinceEpoch) {
        const t = msSinceEpoch / 1000 - 978307200;
        const turn = ((t % 0.85) + 0.85) % 0.85;
        return turn / 0.85 * 360;
    }
    FrameAnimation {
        running: root.visible
        onTriggered: arc.rotation = root.angleAt(Date.now())
    }
}
