import QtQuick
import Quirn.Thread

// A page of the message profile that holds no mail, kept for the window's
// life from its first frame on. Every body is drawn by one renderer, and
// the first message opened used to wait for that renderer to start; with
// this page it already runs by then. The page is the empty body, under the same barrier as every card:
// it loads nothing else, takes no input and is never seen.
Item {
    id: warm

    readonly property MessageWebView view: loader.item as MessageWebView
    readonly property bool ready: warm.view ? warm.view.loaded : false
    // Set by the first frame drawn with this item in the window: the window
    // shows before the web engine starts.
    property bool started: false

    visible: false
    enabled: false

    Connections {
        target: warm.Window.window
        enabled: !warm.started
        function onFrameSwapped() { warm.started = true; }
    }

    // A window of its own that is never shown: the page loads, and its
    // renderer starts, all the same, and nothing that goes through the
    // items of the window around it ever reaches the engine's own.
    Window {
        // Not the application's name, which an untitled window takes:
        // nothing that looks for the program's window by name finds this one.
        title: "Message renderer"
        visible: false
        width: 1
        height: 1

        Loader {
            id: loader
            anchors.fill: parent
            active: warm.started
            sourceComponent: MessageWebView {
                html: ""
            }
        }
    }
}
