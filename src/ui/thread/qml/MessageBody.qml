import QtQuick
import QtQuick.Layouts
import Quirn.Theme
import Quirn.Thread

// The banner and the body of one expanded card, sharing one remote-content
// state: the banner's choices reload the body, the body's report shows or
// hides the banner's "Images hidden". Whatever the card puts inside sits
// between the banner and the body.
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
    // False while the body loads or when it failed: no web view then.
    property bool showsBody: true
    // The remote-content state; a card hands its own, which outlives a
    // collapse, so "Load Images Once" holds for the card's life.
    property RemoteContentState content: own
    readonly property MessageWebView webView: webLoader.item as MessageWebView
    default property alias middle: middleColumn.data

    signal translateRequested
    signal summarizeRequested

    spacing: 0

    RemoteContentState {
        id: own
        html: body.parsedHTML
        senderEmail: body.senderEmail
    }

    // The report arrives while the view is updated; it is stored after.
    Connections {
        target: body.webView
        function onBlockedRemoteChanged() { reportLater.restart(); }
    }

    Timer {
        id: reportLater
        interval: 0
        onTriggered: if (body.webView) body.content.blocked = body.webView.blockedRemote
    }

    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.cardStroke; opacity: 0.5 }

    PrivacyBanner {
        Layout.fillWidth: true
        Layout.topMargin: 6
        Layout.bottomMargin: 6
        content: body.content
        summarizing: body.summarizing
        onTranslateRequested: body.translateRequested()
        onSummarizeRequested: body.summarizeRequested()
    }

    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.cardStroke; opacity: 0.5 }

    ColumnLayout {
        id: middleColumn
        Layout.fillWidth: true
        Layout.topMargin: 12
        spacing: 12
    }

    Loader {
        id: webLoader
        active: body.showsBody
        visible: active
        Layout.fillWidth: true
        Layout.topMargin: 12
        Layout.preferredHeight: body.webView ? body.webView.implicitHeight : 0
        sourceComponent: MessageWebView {
            objectName: "messageWebView"
        }
    }

    // The loaded view's inputs, from outside its component.
    Binding { target: body.webView; property: "html"; value: body.displayBody; when: body.webView !== null }
    Binding { target: body.webView; property: "loadRemote"; value: body.content.loadRemote; when: body.webView !== null }
    Binding { target: body.webView; property: "dark"; value: body.dark; when: body.webView !== null }
    Binding { target: body.webView; property: "scale"; value: body.scale; when: body.webView !== null }
}
