import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme
import Quirn.SettingsViews

// The rules tab: the rules with a switch and Edit… each, New Rule…, and the
// blocked senders with Unblock and a field to block by hand.
ColumnLayout {
    id: root
    objectName: "rulesSettings"
    readonly property RulesSettingsModel listModel: lists
    // The rule in the editor sheet: a stored rule's id, or a new one's.
    property string editingID: ""
    property bool editing: false
    spacing: 10

    RulesSettingsModel { id: lists }

    Text { textFormat: Text.PlainText; text: "Rules"; color: Theme.primary; font.pixelSize: Theme.font(13); font.weight: Font.DemiBold }
    Text {
        objectName: "rulesEmpty"
        visible: lists.ruleCount === 0
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        text: "No rules yet. Rules run on new mail as it arrives — label it, move it to Other, archive or delete it."
        color: Theme.secondary
        font.pixelSize: Theme.font(12)
    }
    // Only the rows in sight are made: hundreds of rules or blocked senders
    // made at once held up the settings window's opening by seconds.
    ListView {
        id: ruleList
        objectName: "ruleList"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(contentHeight, 300)
        visible: count > 0
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        spacing: 4
        model: lists.rules
        ScrollBar.vertical: ScrollBar { }
        delegate: RuleRow {
            width: ListView.view.width
            onToggled: (id, on) => lists.setEnabled(id, on)
            onEdit: id => {
                root.editingID = id;
                root.editing = true;
            }
        }
    }
    Button {
        objectName: "newRuleButton"
        text: "New Rule…"
        onClicked: {
            root.editingID = "";
            root.editing = true;
        }
    }

    Text { Layout.topMargin: 8; textFormat: Text.PlainText; text: "Blocked senders"; color: Theme.primary; font.pixelSize: Theme.font(13); font.weight: Font.DemiBold }
    Text {
        objectName: "blockedEmpty"
        visible: lists.blockedCount === 0
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        text: "Block a sender from the right-click menu of any email. Their mail goes straight to Trash."
        color: Theme.secondary
        font.pixelSize: Theme.font(12)
    }
    ListView {
        id: blockedList
        objectName: "blockedList"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(contentHeight, 300)
        visible: count > 0
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        spacing: 4
        model: lists.blocked
        ScrollBar.vertical: ScrollBar { }
        delegate: BlockedRow {
            width: ListView.view.width
            onUnblock: address => lists.unblock(address)
        }
    }
    RowLayout {
        Layout.fillWidth: true
        TextField {
            id: blockField
            objectName: "blockField"
            Layout.fillWidth: true
            placeholderText: "Block an address or a whole domain (@example.com)"
        }
        Button {
            objectName: "blockButton"
            text: "Block"
            enabled: lists.canBlock(blockField.text)
            onClicked: {
                lists.block(blockField.text);
                blockField.text = "";
            }
        }
    }

    RuleSheet {
        shown: root.editing
        ruleID: root.editingID
        onDismissed: root.editing = false
    }
}
