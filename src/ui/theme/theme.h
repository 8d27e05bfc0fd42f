#pragma once

#include "ui/theme/color.h"

#include <QColor>

namespace quirn {

// Colours and the text scale shared by every view. Each colour is made once,
// on first use, and shared for the life of the process.
namespace Theme {

// An opaque sRGB colour from components in 0...1.
QColor rgb(double red, double green, double blue);

// The unread marker when the chosen unread colour does not parse.
QColor unreadFallback();

// The fixed colours: the accent and its lighter shade, and the named tints.
QColor accent();
QColor accentLight();
QColor orange();
QColor slate();
QColor blue();
QColor purple();
QColor teal();
QColor amber();
QColor sky();
QColor grey();
QColor green();
QColor red();
QColor copper();
QColor violet();
// Card fill and hairline: the foreground colour of the appearance at 0.045
// and 0.08 opacity.
QColor cardFill(bool dark);
QColor cardStroke(bool dark);

// The desktop's window background (the canvas when no theme colour applies)
// and the darker background behind pages (the sidebar rail when no theme
// colour applies), taken from the application palette when first used.
DynamicColor windowBackground();
DynamicColor underPageBackground();

// The application-wide text scale every scaled font multiplies by. On first
// use it is the stored "textScale" setting, or 1.0 when that is missing or
// not a positive finite number.
double textScale();
void setTextScale(double scale);

} // namespace Theme
} // namespace quirn
