#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

namespace quirn {

class Prefs;

// The application icon designs: a rounded tile with a two-colour gradient and
// the mascot in front. The chosen design is Prefs::appIcon.
namespace AppIcons {

struct Design {
  QString id;   // stored in Prefs::appIcon
  QString name; // shown under the thumbnail; two designs share "Sky"
  QColor from;  // gradient start, top left
  QColor to;    // gradient end, bottom right
  QColor glyph;
  bool dark = false; // chooses the mascot pose

  bool operator==(const Design &) const = default;
};

// The sixteen designs in picker order.
const QList<Design> &designs();

// The design with `id`, else the first design.
const Design &design(const QString &id);

// A square image of `size` pixels with the design's mascot pose.
QImage render(const Design &design, int size);
// The same with a given mascot picture; a null picture leaves the tile alone.
QImage render(const Design &design, int size, const QImage &mascot);

// The mascot asset name of the design's pose.
QString mascotAssetName(const Design &design);

// Sets the application's window icon from `prefs.appIcon()`: "classic" is the
// installed "quirn" icon of the desktop entry (the drawn first design where no
// icon theme has one); any other id draws its design (an unknown id the first
// design) at 512 pixels.
void apply(const Prefs &prefs);
void apply();

} // namespace AppIcons
} // namespace quirn
