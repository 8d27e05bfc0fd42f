import QtQuick
import QtQuick.Layouts
import Quirn.Theme
import Quirn.Thread

// The banner and the body of one expanded card, sharing one remote-content
// state: the banner's choices reload the body, the body's report shows or
// hides the banner's "Images hidden".
ColumnLayout {
    id: body

    // The parsed HTML (empty for a plain-text mail or while loading) and
    // what the web view shows (HTML with inline pictures, or the text).
    property string parsedHTML
    property string displayBody
    property string senderEmail
    property bool dark: false
    property real scale: 1.0
    property bool summarizing: false
    readonly property alias content: remote
    readonly property alias webView: web

    signal translateRequested
    signal summarizeRequested

    spacing: 0

    RemoteContentState {
        id: remote
        html: body.parsedHTML
        senderEmail: body.senderEmail
    }

    // The report arrives while the view is updated; it is stored after.
    Connections {
        target: web
        function onBlockedRemoteChanged() { reportLater.restart(); }
    }

    Timer {
        id: reportLater
        interval: 0
        onTriggered: remote.blocked = web.blockedRemote
    }

    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.cardStroke; opacity: 0.5 }

    PrivacyBanner {
        Layout.fillWidth: true
        Layout.topMargin: 6
        Layout.bottomMargin: 6
        content: remote
        summarizing: body.summarizing
        onTranslateRequested: body.translateRequested()
        onSummarizeRequested: body.summarizeRequested()
    }

    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.cardStroke; opacity: 0.5 }

    MessageWebView {
        id: web
        objectName: "messageWebView"
        Layout.fillWidth: true
        Layout.preferredHeight: implicitHeight
        html: body.displayBody
        loadRemote: remote.loadRemote
        dark: body.dark
        scale: body.scale
    }
}
