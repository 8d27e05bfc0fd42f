#pragma once

#include <QImage>
#include <QString>

namespace quirn {

// The mascot's picture assets by name: "Quirn-" and one of the eight frames
// "center", "happy", "left", "right", "up", "closed", "half", "talk"; a null
// image for a name that has no asset. The figure drawn here is a stand-in
// with the assets' aspect ratio until the mascot artwork lands in this folder.
QImage mascotAsset(const QString &name);

} // namespace quirn
