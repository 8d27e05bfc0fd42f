import QtQuick
import Quirn.Theme

// A person: their photo in a circle when `photo` is given and loads, else a
// circle in the address's colour with their initials.
Item {
    id: root
    property string name: ""
    property string email: ""
    property real size: 34
    // The contact's picture; empty for none. A photo that fails to load
    // leaves the initials. By default the address book's photo of `email`.
    property url photo: ContactPhotos.photoURL(root.email, ContactPhotos.revision)
    readonly property bool showsPhoto: picture.status === Image.Ready
    // The canvas that draws the photo; null while there is none to draw.
    readonly property Item photoCanvas: photoLoader.item as Item
    // The picture the canvas crops from.
    readonly property Image pictureImage: picture
    width: size
    height: size
    Image {
        id: picture
        visible: false
        source: root.photo
        asynchronous: true
        cache: false
    }
    // Made only for a photo, so the many rows without one carry no canvas.
    Loader {
        id: photoLoader
        anchors.fill: parent
        z: 1
        active: String(root.photo).length > 0
        sourceComponent: Canvas {
            // Filled (aspect kept, cropped) and clipped to the circle. Shown
            // from the start: a canvas that starts hidden never paints.
            id: photoCanvas
            objectName: "avatarPhoto"
            property url loaded: ""
            // The loader's parent: the avatar this canvas draws.
            readonly property Avatar avatar: photoCanvas.parent.parent as Avatar
            readonly property bool drawn: photoCanvas.avatar.showsPhoto
            function take() {
                if (String(loaded).length > 0) unloadImage(loaded);
                loaded = photoCanvas.avatar.photo;
                if (String(loaded).length > 0) loadImage(loaded);
            }
            Component.onCompleted: take()
            Connections {
                target: photoCanvas.avatar
                function onPhotoChanged() { photoCanvas.take() }
            }
            Connections {
                target: photoCanvas.avatar.pictureImage
                function onStatusChanged() { photoCanvas.requestPaint() }
            }
            onImageLoaded: requestPaint()
            onDrawnChanged: requestPaint()
            onWidthChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d");
                ctx.reset();
                if (!photoCanvas.avatar.showsPhoto || !isImageLoaded(loaded)) return;
                // The loaded picture's own pixels, which the crop is given in.
                const sw = photoCanvas.avatar.pictureImage.implicitWidth, sh = photoCanvas.avatar.pictureImage.implicitHeight;
                if (sw <= 0 || sh <= 0) return;
                const side = Math.min(sw, sh);
                ctx.beginPath();
                ctx.arc(width / 2, height / 2, width / 2, 0, 2 * Math.PI);
                ctx.closePath();
                ctx.clip();
                ctx.drawImage(loaded, (sw - side) / 2, (sh - side) / 2, side, side, 0, 0, width, height);
            }
        }
    }
    Rectangle {
        objectName: "avatarCircle"
        anchors.fill: parent
        visible: !root.showsPhoto
        radius: width / 2
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.lighter(Theme.avatarColor(root.email), 1.12) }
            GradientStop { position: 1.0; color: Theme.avatarColor(root.email) }
        }
    }
    Text {
        objectName: "avatarInitials"
        anchors.centerIn: parent
        visible: !root.showsPhoto
        textFormat: Text.PlainText
        text: Theme.initials(root.name.length > 0 ? root.name : root.email)
        color: "white"
        font.pixelSize: Theme.font(0.4 * root.size)
        font.weight: Font.DemiBold
    }
}
