import QtQuick
import QtQuick.Controls
import Quirn.Theme

// A plain text button in the theme's text colour.
Button {
    flat: true
    palette.buttonText: Theme.primary
    font.pixelSize: Theme.font(13)
}
