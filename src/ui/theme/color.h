#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace quirn {

// A colour that resolves to one of two values by appearance. A colour that
// does not follow the appearance has the same value on both sides.
struct DynamicColor {
  QColor light;
  QColor dark;

  DynamicColor() = default;
  DynamicColor(const QColor &both) : light(both), dark(both) {}
  DynamicColor(const QColor &lightColor, const QColor &darkColor) : light(lightColor), dark(darkColor) {}

  QColor resolve(bool darkAppearance) const { return darkAppearance ? dark : light; }
  bool operator==(const DynamicColor &) const = default;
};

namespace Color {

// "#RRGGBB" or "RRGGBB" (blanks and line breaks around it ignored) as an
// opaque sRGB colour; none for any other text.
std::optional<QColor> fromHex(const QString &text);

// "#" and six upper-case hexadecimal digits of the colour in sRGB; alpha is
// dropped, an invalid colour formats as mid grey, components outside 0...1
// are clamped.
QString hexString(const QColor &color);

// The light colour in light appearance and the dark one in dark appearance;
// a light text that does not parse gives white, a dark one black.
DynamicColor dynamic(const QString &lightHex, const QString &darkHex);

// Relative luminance of the colour's sRGB value (alpha ignored), 0 for black
// to 1 for white.
double relativeLuminance(const QColor &color);
// How far apart two opaque colours read, from 1 (the same) to 21 (black on
// white): (lighter + 0.05) / (darker + 0.05) of their luminances.
double contrastRatio(const QColor &a, const QColor &b);

} // namespace Color
} // namespace quirn
