import QtQuick
import Quirn.Theme

// The call-to-action button of onboarding and the account form: white title
// (and icon) on a capsule in a diagonal gradient with a soft accent shadow.
// While `busy` it shows a white spinner in place of the icon and takes no
// clicks, but keeps its full colour; a disabled one is faded and greyed.
Item {
    id: root
    property string title: ""
    property string icon: ""
    // Colours from the top-leading to the bottom-trailing corner.
    property var gradient: [Theme.accent, Theme.accentLight]
    property bool busy: false
    signal clicked()
    readonly property bool lively: enabled || busy
    readonly property bool pressed: area.pressed
    implicitWidth: label.implicitWidth + 28
    implicitHeight: 32
    opacity: lively ? 1 : 0.4

    function desaturated(c) {
        const k = root.lively ? 1 : 0.3;
        return Qt.hsla(c.hslHue, c.hslSaturation * k, c.hslLightness, c.a);
    }

    Item {
        id: face
        anchors.fill: parent
        transform: PressableStyle { scale: 0.96; pressed: area.pressed; target: face }
        Canvas {
            id: capsule
            objectName: "gradientCapsule"
            // Room around the capsule for its shadow.
            anchors.fill: parent
            anchors.margins: -10
            property bool shadow: root.enabled
            onShadowChanged: requestPaint()
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            Connections {
                target: root
                function onGradientChanged() { capsule.requestPaint() }
                function onLivelyChanged() { capsule.requestPaint() }
            }
            onPaint: {
                const ctx = getContext("2d");
                ctx.reset();
                const x = 10, y = 10, w = width - 20, h = height - 20, r = h / 2;
                const stops = root.gradient && root.gradient.length > 0 ? root.gradient : [Theme.accent];
                const g = ctx.createLinearGradient(x, y, x + w, y + h);
                for (let i = 0; i < stops.length; ++i)
                    g.addColorStop(stops.length === 1 ? 0 : i / (stops.length - 1), root.desaturated(Qt.color(stops[i])));
                ctx.beginPath();
                ctx.moveTo(x + r, y);
                ctx.lineTo(x + w - r, y);
                ctx.arc(x + w - r, y + r, r, -Math.PI / 2, Math.PI / 2);
                ctx.lineTo(x + r, y + h);
                ctx.arc(x + r, y + r, r, Math.PI / 2, 3 * Math.PI / 2);
                ctx.closePath();
                if (shadow) {
                    ctx.shadowColor = Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.3);
                    ctx.shadowBlur = 6;
                    ctx.shadowOffsetX = 0;
                    ctx.shadowOffsetY = 2;
                }
                ctx.fillStyle = g;
                ctx.fill();
            }
        }
        Row {
            id: label
            anchors.centerIn: parent
            spacing: 6
            SyncSpinner {
                objectName: "gradientBusy"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.busy
                size: 13
                lineWidth: 2
                tint: "white"
            }
            Text {
                objectName: "gradientIcon"
                anchors.verticalCenter: parent.verticalCenter
                visible: !root.busy && root.icon.length > 0
                textFormat: Text.PlainText
                text: Theme.glyph(root.icon)
                color: "white"
                font.pixelSize: Theme.font(12)
                font.weight: Font.Bold
            }
            Text {
                objectName: "gradientTitle"
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: root.title
                color: "white"
                font.pixelSize: Theme.font(13)
                font.weight: Font.DemiBold
            }
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: !root.busy
        // The capsule is the hit shape: the corners outside it do not click.
        containmentMask: QtObject {
            function contains(point: point): bool {
                const r = root.height / 2;
                const cx = Math.min(Math.max(point.x, r), root.width - r);
                const dx = point.x - cx, dy = point.y - r;
                return dx * dx + dy * dy <= r * r;
            }
        }
        onClicked: root.clicked()
    }
}
