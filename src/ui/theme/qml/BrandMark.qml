import QtQuick

// The app's tile, drawn a little larger than its layout square so that its
// rounded edge lines up with neighbouring icons; it overflows evenly.
Item {
    id: root
    property real size: 32
    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    Image {
        objectName: "brandTile"
        // Centred by position, not anchors, which would round it to whole
        // pixels and make the overflow uneven.
        x: (root.size - width) / 2
        y: (root.size - height) / 2
        width: 1.22 * root.size
        height: width
        source: "qrc:/Quirn/Theme/QuirnTile.svg"
        sourceSize.width: Math.ceil(width * 2)
        sourceSize.height: Math.ceil(height * 2)
        fillMode: Image.Stretch
        smooth: true
        // Kept by the item, not the shared pixmap cache, which Qt never frees.
        cache: false
        mipmap: true
    }
}
