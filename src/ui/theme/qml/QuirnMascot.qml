import QtQuick
import Quirn.Theme

// The mascot: its eight frames stacked, the script's frame opaque and the
// others transparent, so a frame change loads and paints nothing. The
// window's one timer of at most 24 ticks a second moves the figure: it bobs
// while animated, visible and in the active window, and ticks on for a hop
// still under way. A tick takes a new pose only once the figure has moved half
// a device pixel, or when the window draws anyway, so the window draws no
// frame that looks like the last.
Item {
    id: root
    property string mood: "idle"
    property real size: 64
    property bool animated: true
    property bool interactive: true
    readonly property string frame: script.frame
    // The frame drawn: while the timer ticks, a script's change waits for the
    // next tick, so frame changes add no frames beyond the 24 a second.
    readonly property string face: script.face
    // On screen: visible in a window that is itself shown (a main window
    // hidden behind the tray item keeps its items visible).
    readonly property bool shown: visible && Window.visibility !== Window.Hidden
                                  && Window.visibility !== Window.Minimized
    // Read here: the attached property of the script, a plain object, has no window.
    readonly property bool windowActive: Window.active
    readonly property bool bobbing: animated && shown && windowActive

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Graphic
    Accessible.name: "Quirn"

    // Its mood's blinks and glances rest with the bob in an inactive window,
    // which then draws nothing.
    MascotScript {
        id: script
        objectName: "mascotScript"
        mood: root.mood
        animated: root.animated
        interactive: root.interactive
        running: root.shown && root.windowActive
        pixelSize: root.size * Screen.devicePixelRatio
    }

    // The window's shared tick: the mascots of one window move together.
    MascotTicks {
        id: ticks
        objectName: "mascotTicks"
        script: script
        bobbing: root.bobbing
        running: root.shown && (root.bobbing || script.moving)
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
        MascotFrame { anchors.fill: parent; name: "center"; opacity: root.face === "center" ? 1 : 0 }
        MascotFrame { anchors.fill: parent; name: "happy"; opacity: root.face === "happy" ? 1 : 0 }
        MascotFrame { anchors.fill: parent; name: "left"; opacity: root.face === "left" ? 1 : 0 }
        MascotFrame { anchors.fill: parent; name: "right"; opacity: root.face === "right" ? 1 : 0 }
        MascotFrame { anchors.fill: parent; name: "up"; opacity: root.face === "up" ? 1 : 0 }
        MascotFrame { anchors.fill: parent; name: "closed"; opacity: root.face === "closed" ? 1 : 0 }
        MascotFrame { anchors.fill: parent; name: "half"; opacity: root.face === "half" ? 1 : 0 }
        MascotFrame { anchors.fill: parent; name: "talk"; opacity: root.face === "talk" ? 1 : 0 }
    }

    HoverHandler {
        onHoveredChanged: script.hoverChanged(hovered)
    }
}
