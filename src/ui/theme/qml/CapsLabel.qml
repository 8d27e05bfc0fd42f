import QtQuick

Text {
    textFormat: Text.PlainText
    font.capitalization: Font.AllUppercase
    font.pixelSize: theme.font(10)
    font.weight: Font.DemiBold
    font.letterSpacing: 0.8
    color: theme.tertiary
}
