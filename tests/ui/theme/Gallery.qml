import QtQuick
import QtQuick.Layouts
import Quirn.Theme

// Every shared control in its states, for the screenshots and the checks.
Rectangle {
    id: root
    width: 760
    height: 600
    color: canvas
    required property color canvas
    required property url photo
    property bool syncing: false
    property int buttonClicks: 0
    property int rowClicks: 0

    GridLayout {
        anchors.fill: parent
        anchors.margins: 20
        columns: 2
        columnSpacing: 24
        rowSpacing: 16

        CapsLabel { text: "Buttons" }
        RowLayout {
            spacing: 14
            GradientButton { objectName: "enabledButton"; title: "Continue"; icon: "arrow.right"; onClicked: root.buttonClicks++ }
            GradientButton { objectName: "busyButton"; title: "Signing in"; icon: "arrow.right"; busy: true; onClicked: root.buttonClicks++ }
            GradientButton { objectName: "disabledButton"; title: "Continue"; icon: "arrow.right"; enabled: false; onClicked: root.buttonClicks++ }
        }

        CapsLabel { text: "Tools" }
        RowLayout {
            spacing: 10
            QuirnToolButton { symbol: "archivebox"; help: "Archive" }
            QuirnToolButton { symbol: "trash"; help: "Delete"; tint: "#E84A4F" }
            RefreshButton { objectName: "refreshButton"; syncing: root.syncing }
            KeyCap { key: "⌘K" }
            KeyCap { key: "E" }
            Pill { text: "Receipt"; tint: "#33A866" }
            Pill { text: "Newsletter"; tint: "#7B4DF2" }
        }

        CapsLabel { text: "Spinners" }
        RowLayout {
            spacing: 18
            SyncSpinner { size: 14; lineWidth: 2 }
            SyncSpinner { size: 28; lineWidth: 3 }
            SyncSpinner { objectName: "bigSpinner"; size: 56; lineWidth: 6 }
            SyncSpinner { size: 28; lineWidth: 3; tint: "#FF7A1A" }
        }

        CapsLabel { text: "Badges" }
        RowLayout {
            spacing: 12
            IconBadge { objectName: "badge28"; symbol: "sparkles"; color: Theme.violet; size: 28 }
            IconBadge { symbol: "paperplane.fill"; color: "#1FB39E"; size: 28 }
            IconBadge { objectName: "badge44"; symbol: "calendar"; color: "#338CFF"; size: 44 }
            IconBadge { symbol: "star.fill"; color: Theme.amber; size: 20 }
            BrandMark { objectName: "brand32"; size: 32 }
            BrandMark { objectName: "brand64"; size: 64 }
        }

        CapsLabel { text: "People" }
        RowLayout {
            spacing: 12
            Avatar { objectName: "photoAvatar"; name: "Ada Lovelace"; email: "ada@example.org"; size: 44; photo: root.photo }
            Avatar { objectName: "plainAvatar"; name: "Ada Lovelace"; email: "ada@example.org"; size: 44 }
            Avatar { objectName: "brokenPhotoAvatar"; name: "Grace Hopper"; email: "grace@example.org"; size: 44; photo: "file:///nonexistent/photo.png" }
            Avatar { name: ""; email: "jean-luc@example.org"; size: 30 }
            HoverRow {
                objectName: "hoverRow"
                Layout.preferredWidth: 230
                action: function() { root.rowClicks++ }
                Row {
                    spacing: 8
                    Avatar { name: "Émile Zola"; email: "emile@example.org"; size: 24 }
                    Text { anchors.verticalCenter: parent.verticalCenter; text: "Émile Zola"; color: Theme.primary; font.pixelSize: Theme.font(13) }
                }
            }
            HoverRow {
                objectName: "quietRow"
                Layout.preferredWidth: 120
                Text { text: "No action"; color: Theme.secondary; font.pixelSize: Theme.font(12) }
            }
        }

        CapsLabel { text: "Panels" }
        RowLayout {
            spacing: 14
            Panel {
                objectName: "panelWithBadge"
                Layout.preferredWidth: 300
                title: "Unread summary"
                symbol: "sparkles"
                color: Theme.violet
                subtitle: "From the last day"
                Text { width: 260; wrapMode: Text.WordWrap; text: "Three conversations wait on an answer."; color: Theme.primary; font.pixelSize: Theme.font(12) }
            }
            Panel {
                objectName: "panelWithoutTitle"
                Layout.preferredWidth: 240
                symbol: "calendar"
                subtitle: "Not shown without a title"
                Text { text: "A card without header"; color: Theme.secondary; font.pixelSize: Theme.font(12) }
            }
        }
    }
}
