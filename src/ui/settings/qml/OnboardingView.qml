import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme
import Quirn.SettingsViews

// The first run: the welcome with the shortcut scheme, the account form, the
// accounts added so far and the notifications page. Ends with `finished`.
Item {
    id: root
    signal finished()
    readonly property OnboardingFlow flowModel: flow
    implicitWidth: 560
    implicitHeight: page.implicitHeight + (footer.visible ? footer.implicitHeight + 38 : 0)

    OnboardingFlow {
        id: flow
        objectName: "onboardingFlow"
        onFinished: root.finished()
    }

    component Heading: Text {
        Layout.alignment: Qt.AlignHCenter
        textFormat: Text.PlainText
        color: Theme.primary
        font.pixelSize: Theme.font(22)
        font.bold: true
    }
    component Blurb: Text {
        Layout.fillWidth: true
        Layout.leftMargin: 50
        Layout.rightMargin: 50
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        color: Theme.secondary
        font.pixelSize: Theme.font(13)
    }
    component FeatureCard: RowLayout {
        id: card
        property string symbol: ""
        property color tint: Theme.accent
        property string title: ""
        property string text: ""
        Layout.fillWidth: true
        spacing: 12
        IconBadge { Layout.alignment: Qt.AlignTop; symbol: card.symbol; color: card.tint; size: 28 }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text { textFormat: Text.PlainText; text: card.title; color: Theme.primary; font.pixelSize: Theme.font(13.5); font.weight: Font.DemiBold }
            Text { Layout.fillWidth: true; wrapMode: Text.WordWrap; textFormat: Text.PlainText; text: card.text; color: Theme.secondary; font.pixelSize: Theme.font(12.5) }
        }
    }

    Item {
        id: page
        width: 560
        implicitHeight: pages.implicitHeight
        StackLayout {
            id: pages
            anchors.fill: parent
            currentIndex: flow.step

            ColumnLayout {
                objectName: "welcomePage"
                spacing: 16
                QuirnMascot {
                    objectName: "welcomeMascot"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 22
                    size: 140
                    mood: "happy"
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    textFormat: Text.PlainText
                    text: "Hi, I'm Quirn"
                    color: Theme.primary
                    font.pixelSize: Theme.font(26)
                    font.bold: true
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    textFormat: Text.PlainText
                    text: "I carry all your inboxes in one pouch. Fast, private, native."
                    color: Theme.secondary
                    font.pixelSize: Theme.font(14)
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 30
                    Layout.rightMargin: 30
                    spacing: 12
                    FeatureCard { symbol: "lock.shield"; tint: Qt.rgba(0.3, 0.72, 0.4, 1); title: "Private by design"; text: "Mail goes straight from your provider to this computer. No Quirn servers, no tracking." }
                    FeatureCard { symbol: "person.fill"; tint: Qt.rgba(1.0, 0.45, 0.1, 1); title: "Smart Inbox"; text: "People first. Newsletters and notifications wait in Other." }
                    FeatureCard { symbol: "sparkles"; tint: Theme.violet; title: "Ask Quirn"; text: "Drafts in your voice, summaries and answers about your mail — on this computer, with your own key, or a local model." }
                    FeatureCard { symbol: "keyboard"; tint: Qt.rgba(0.2, 0.55, 1.0, 1); title: "Fast"; text: "Gmail or Superhuman shortcuts, Ctrl+K for everything, undo for anything." }
                }
                RowLayout {
                    Layout.leftMargin: 30
                    Layout.rightMargin: 30
                    Layout.topMargin: 4
                    Text { textFormat: Text.PlainText; text: "Shortcuts"; color: Theme.secondary; font.pixelSize: Theme.font(12.5) }
                    ShortcutSchemePicker {
                        objectName: "shortcutPicker"
                        flow: root.flowModel
                    }
                    Item { Layout.fillWidth: true }
                }
            }

            Loader {
                id: formPage
                objectName: "formPage"
                // A fresh form each time the page comes up.
                active: flow.step === 1
                sourceComponent: AddAccountView {}
                onLoaded: {
                    const view = formPage.item as AddAccountView;
                    view.done.connect(flow.formDone);
                    view.cancelled.connect(flow.formCancelled);
                }
            }

            ColumnLayout {
                objectName: "accountsPage"
                spacing: 14
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 34
                    textFormat: Text.PlainText
                    text: Theme.glyph("person.crop.circle.badge.checkmark")
                    color: Theme.accent
                    font.pixelSize: 40
                }
                Heading { objectName: "accountsHeading"; text: flow.accountsHeading }
                Blurb { text: "Quirn is bringing in your mail. Add another account, or continue when you're ready." }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 60
                    Layout.rightMargin: 60
                    spacing: 6
                    Repeater {
                        model: flow.accountRows
                        delegate: Rectangle {
                            id: accountRow
                            required property var modelData
                            Layout.fillWidth: true
                            implicitHeight: rowContent.implicitHeight + 20
                            radius: 12
                            color: Theme.cardFill
                            RowLayout {
                                id: rowContent
                                anchors.fill: parent
                                anchors.margins: 10
                                spacing: 10
                                Avatar { email: accountRow.modelData.email; name: accountRow.modelData.displayName; size: 30 }
                                ColumnLayout {
                                    spacing: 1
                                    Text { textFormat: Text.PlainText; text: accountRow.modelData.email; color: Theme.primary; font.pixelSize: Theme.font(13); font.weight: Font.DemiBold }
                                    Text { textFormat: Text.PlainText; text: accountRow.modelData.providerName; color: Theme.secondary; font.pixelSize: Theme.font(11.5) }
                                }
                                Item { Layout.fillWidth: true }
                                Text { textFormat: Text.PlainText; text: Theme.glyph("checkmark.circle.fill"); color: Qt.rgba(0.3, 0.72, 0.4, 1) }
                            }
                        }
                    }
                    RowLayout {
                        Item { Layout.fillWidth: true }
                        Button { objectName: "addAnotherButton"; text: "Add Account…"; onClicked: flow.addAnother() }
                    }
                }
                Item { Layout.fillHeight: true; Layout.minimumHeight: 10 }
            }

            ColumnLayout {
                objectName: "notificationsPage"
                spacing: 14
                Rectangle {
                    objectName: "previewCard"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 40
                    // Wide enough for its texts at any text size.
                    implicitWidth: Math.max(330, preview.implicitWidth + 24)
                    implicitHeight: preview.implicitHeight + 24
                    radius: 16
                    color: Theme.canvasColor
                    border.width: 1
                    border.color: Theme.cardStroke
                    RowLayout {
                        id: preview
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 10
                        BrandMark { size: 30 }
                        ColumnLayout {
                            spacing: 1
                            Text { objectName: "previewName"; textFormat: Text.PlainText; text: flow.previewName; color: Theme.primary; font.pixelSize: Theme.font(12.5); font.weight: Font.DemiBold }
                            Text { textFormat: Text.PlainText; text: "Lunch on Friday? Are you free around 1?"; color: Theme.secondary; font.pixelSize: Theme.font(12) }
                        }
                        Item { Layout.fillWidth: true }
                        Text { objectName: "previewTime"; textFormat: Text.PlainText; text: "now"; color: Theme.tertiary; font.pixelSize: Theme.font(11) }
                    }
                }
                Heading { Layout.topMargin: 10; text: "Never miss an important email" }
                Blurb { text: "Get a notification the moment important mail arrives in any of your inboxes — even when the Quirn window is closed." }
                Button {
                    objectName: "testNotificationButton"
                    Layout.alignment: Qt.AlignHCenter
                    text: flow.testButtonTitle
                    onClicked: flow.sendTestNotification()
                }
                Item { Layout.fillHeight: true; Layout.minimumHeight: 10 }
            }
        }
    }

    RowLayout {
        id: footer
        visible: flow.step !== 1
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: page.bottom
        anchors.leftMargin: 30
        anchors.rightMargin: 30
        anchors.topMargin: 14
        spacing: 10
        RoundButton {
            objectName: "backButton"
            visible: flow.step >= 1
            implicitWidth: 28
            implicitHeight: 28
            flat: true
            text: Theme.glyph("chevron.left")
            onClicked: flow.goBack()
        }
        Item { Layout.fillWidth: true }
        PageDots { current: flow.step }
        Item { Layout.fillWidth: true }
        GradientButton {
            objectName: "onboardingPrimary"
            title: flow.primaryTitle
            icon: "arrow.right"
            enabled: flow.canAdvance
            onClicked: flow.advance()
        }
    }
}
