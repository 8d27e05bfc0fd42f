import QtQuick
import Quirn.Theme

Text {
    textFormat: Text.PlainText
    font.capitalization: Font.AllUppercase
    font.pixelSize: Theme.font(10)
    font.weight: Font.DemiBold
    font.letterSpacing: 0.8
    color: Theme.tertiary
}
