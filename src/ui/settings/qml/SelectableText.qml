import QtQuick
import Quirn.Theme

// Static text of the settings that the mouse can select and copy; plain
// text always, so nothing in it is ever read as markup.
TextEdit {
    readOnly: true
    selectByMouse: true
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    color: Theme.secondary
    selectionColor: Theme.tint
    font.pixelSize: Theme.font(11)
}
