import QtQuick
import Quirn.Theme

// The mascot: its eight frames stacked, the script's frame opaque and the
// others transparent, so a frame change loads and paints nothing. One timer
// of at most 24 ticks a second moves the figure: it bobs while animated,
// visible and in the active window, and ticks on for a hop still under way.
Item {
    id: root
    property string mood: "idle"
    property real size: 64
    property bool animated: true
    property bool interactive: true
    readonly property string frame: script.frame
    readonly property bool bobbing: animated && visible && Window.active

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Graphic
    Accessible.name: "Quirn"

    MascotScript {
        id: script
        objectName: "mascotScript"
        mood: root.mood
        animated: root.animated
        interactive: root.interactive
        running: root.visible
    }

    Timer {
        objectName: "mascotTicks"
        interval: 42
        repeat: true
        running: root.visible && (root.bobbing || script.moving)
        onTriggered: script.tick(root.bobbing)
    }

    Item {
        id: figure
        width: root.size
        height: root.size
        anchors.centerIn: parent
        transform: [
            Scale {
                origin.x: figure.width / 2
                origin.y: figure.height
                xScale: script.xScale
                yScale: script.yScale
            },
            Rotation {
                origin.x: figure.width / 2
                origin.y: figure.height
                angle: script.tilt
            },
            Translate {
                y: -0.12 * root.size * script.hop
            }
        ]
        // In the drawing order of MascotScript.frameNames.
        MascotFrame { anchors.fill: parent; name: "center"; opacity: script.frame === "center" ? 1 : 0 }
        MascotFrame { anchors.fill: parent; name: "happy"; opacity: script.frame === "happy" ? 1 : 0 }
        MascotFrame { anchors.fill: parent; name: "left"; opacity: script.frame === "left" ? 1 : 0 }
        MascotFrame { anchors.fill: parent; name: "right"; opacity: script.frame === "right" ? 1 : 0 }
        MascotFrame { anchors.fill: parent; name: "up"; opacity: script.frame === "up" ? 1 : 0 }
        MascotFrame { anchors.fill: parent; name: "closed"; opacity: script.frame === "closed" ? 1 : 0 }
        MascotFrame { anchors.fill: parent; name: "half"; opacity: script.frame === "half" ? 1 : 0 }
        MascotFrame { anchors.fill: parent; name: "talk"; opacity: script.frame === "talk" ? 1 : 0 }
    }

    HoverHandler {
        onHoveredChanged: script.hoverChanged(hovered)
    }
}
