import QtQuick
import QtWebEngine
import Quirn.Thread

// One message body in a locked-down page: our document only, no page
// scripts, nothing remote unless allowed, links handed on. Its height
// follows the content so the conversation scrolls as one page.
Item {
    id: root

    property string html
    property bool loadRemote: false
    property bool dark: false
    property real scale: 1.0
    readonly property bool blockedRemote: state.blockedRemote
    readonly property bool loaded: web.hasLoaded && web.loadedURL === state.url
    readonly property alias webView: web

    implicitHeight: state.contentHeight

    // The page holds only a band of the body: what the conversation shows
    // and half a screen either side, as the engine keeps buffers for all of
    // its view and a long mail would cost hundreds of megabytes a card. The
    // band moves in steps as the conversation scrolls; the view follows the
    // page's own scroll position, so the band never draws out of place.
    property real bandTop: 0
    readonly property real bandHeight: {
        const flick = root.enclosingFlickable();
        const screen = flick && flick.height > 0 ? flick.height : root.height;
        return Math.min(root.height, Math.ceil(2 * screen));
    }

    // A page more than a screen out of sight is not drawn at all: the engine
    // then lets go of its buffers, and draws it again as it comes near.
    property bool nearScreen: true

    function placeBand() {
        const flick = root.enclosingFlickable();
        if (!flick || flick.height <= 0) {
            root.nearScreen = true;
            root.bandTop = 0;
            return;
        }
        const margin = flick.height / 2;
        const shownTop = -root.mapToItem(flick, 0, 0).y;
        const shownBottom = shownTop + flick.height;
        root.nearScreen = shownBottom > -flick.height && shownTop < root.height + flick.height;
        if (root.height <= root.bandHeight) {
            root.bandTop = 0;
            return;
        }
        const lowest = root.height - root.bandHeight;
        const top = web.y, bottom = web.y + web.height;
        // Moved only once the part shown comes within a quarter screen of
        // an edge the band can move past, not on every frame of a scroll.
        const nearTop = top > 0 && shownTop < top + margin / 2;
        const nearBottom = top < lowest && shownBottom > bottom - margin / 2;
        if (!nearTop && !nearBottom)
            return;
        const wanted = Math.round(Math.max(0, Math.min(lowest, shownTop - margin)));
        if (wanted !== root.bandTop)
            root.bandTop = wanted;
        else if (!web.scrolling && Math.abs(top - wanted) > 8)
            web.scrollToBand();  // a reload or a page not yet that tall put it elsewhere
    }

    onBandTopChanged: web.scrollToBand()
    onHeightChanged: placeBand()

    Connections {
        target: root.Window.window
        function onAfterAnimating() { root.placeBand(); }
    }

    // The conversation around the card, whose scrolling a wheel over the body
    // drives; null outside one.
    function enclosingFlickable(): Flickable {
        for (let p = root.parent; p; p = p.parent) {
            const f = p as Flickable;
            if (f)
                return f;
        }
        return null;
    }

    // Over the page, sideways movement (half again as wide as it is tall)
    // scrolls a wide mail; everything else scrolls the conversation, so the
    // pointer over a message never stops it.
    MouseArea {
        objectName: "wheelPassthrough"
        anchors.fill: parent
        z: 1
        acceptedButtons: Qt.NoButton
        onWheel: function (wheel) {
            const dx = Math.abs(wheel.angleDelta.x), dy = Math.abs(wheel.angleDelta.y);
            const flick = root.enclosingFlickable();
            if (!flick || dx > 1.5 * dy) {
                wheel.accepted = false;
                return;
            }
            const step = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y : wheel.angleDelta.y / 120 * 60;
            const bottom = Math.max(flick.originY, flick.originY + flick.contentHeight - flick.height);
            flick.contentY = Math.max(flick.originY, Math.min(bottom, flick.contentY - step));
            wheel.accepted = true;
        }
    }

    MessageWebViewModel {
        id: state
        html: root.html
        loadRemote: root.loadRemote
        dark: root.dark
        scale: root.scale
    }

    WebEngineView {
        id: web

        property url loadedURL
        property bool hasLoaded: false

        width: root.width
        height: root.bandHeight
        visible: root.nearScreen
        // Where the page is scrolled to, whatever asked for it.
        y: Math.max(0, Math.min(root.height - height, scrollPosition.y))
        // Shown once the document is laid out; the card's colour shows through.
        // Transparent rather than invisible before that, so that the engine
        // draws the page while it loads and the first frame is ready at once.
        opacity: root.loaded ? 1 : 0
        enabled: root.loaded
        backgroundColor: "transparent"
        profile: state.profile
        url: state.url

        settings.javascriptEnabled: false
        settings.javascriptCanOpenWindows: false
        settings.javascriptCanAccessClipboard: false
        settings.javascriptCanPaste: false
        settings.dnsPrefetchEnabled: false
        settings.hyperlinkAuditingEnabled: false
        settings.localContentCanAccessRemoteUrls: false
        settings.localContentCanAccessFileUrls: false
        settings.localStorageEnabled: false
        settings.pluginsEnabled: false
        settings.pdfViewerEnabled: false
        settings.navigateOnDropEnabled: false
        settings.webGLEnabled: false
        settings.errorPageEnabled: false
        settings.focusOnNavigationEnabled: false

        onNavigationRequested: function (request) {
            const linkClicked = request.navigationType === WebEngineNavigationRequest.LinkClickedNavigation;
            if (linkClicked && request.isMainFrame)
                state.openLink(request.url);
            if (state.allowsNavigation(request.url, request.isMainFrame, linkClicked))
                request.accept();
            else
                request.reject();
        }

        onNewWindowRequested: function (request) {
            if (request.userInitiated)
                state.openLink(request.requestedUrl);
        }

        // The application world scrolls the page, which page scripts
        // (off) could not.
        property bool scrolling: false
        function scrollToBand() {
            if (!web.hasLoaded || web.loadedURL !== state.url)
                return;
            web.scrolling = true;
            web.runJavaScript("window.scrollTo(window.scrollX, " + root.bandTop + ")", 1 /* the application world */,
                              function () { web.scrolling = false; });
        }

        onLoadingChanged: function (info) {
            if (info.status !== WebEngineView.LoadSucceededStatus || info.url !== state.url)
                return;
            loadedURL = info.url;
            hasLoaded = true;
            // Outside a conversation nothing scrolls the page for it (the
            // compose window's quote): it keeps its own scrolling.
            if (!root.enclosingFlickable())
                web.runJavaScript("document.documentElement.style.overflowY = 'auto'", 1 /* the application world */);
            web.scrollToBand();
            measureLater.elapsed = 0;
            web.measure();
            measureLater.delays = [300, 1000, 2500];
            measureLater.next();
        }

        // The application world runs although page scripts are off; where
        // it cannot, the engine's own content size stands in.
        function measure() {
            web.runJavaScript("Math.max(document.body.scrollHeight, document.documentElement.scrollHeight)",
                              1 /* the application world */, function (result) {
                if (typeof result === "number" && result > 0)
                    state.reportHeight(result);
                else
                    state.reportHeight(web.contentsSize.height);
            });
        }

        Timer {
            id: measureLater

            property var delays: []
            property int elapsed: 0

            function next() {
                if (delays.length === 0)
                    return;
                const wait = delays[0];
                delays = delays.slice(1);
                interval = Math.max(1, wait - elapsed);
                elapsed = wait;
                start();
            }

            onTriggered: {
                web.measure();
                next();
            }
        }
    }
}
