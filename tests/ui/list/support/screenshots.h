#pragma once
// Saving the window pictures of the tests and the few pixel checks that show
// a fault: a blank window, or text that would be unreadable on its canvas.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

namespace quirn::test {

// The build folder's tests/ui/screenshots, made when missing.
QString shotDir();
// The most frequent colour of an area (the background under a little text).
QColor commonColour(const QImage &img, const QRect &area);
// A blank or one-colour window shows as few distinct colours.
int distinctColours(const QImage &img);
// The WCAG contrast ratio of two opaque colours, 1 to 21.
double contrastRatio(const QColor &a, const QColor &b);
// A colour with opacity as drawn over an opaque background.
QColor over(const QColor &top, const QColor &background);

}  // namespace quirn::test
