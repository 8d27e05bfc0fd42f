/*
 * Supplies the fixed colours, the palette's backgrounds and the text scale that views share.
 * Colours sit in function-local statics, so a palette change after the first call does not reach
 * the backgrounds. The text scale sits in one cache, filled by the stored setting on first read or
 * by setTextScale(), which the settings hook also calls.
 */
#include "ui/theme/theme.h"

#include "settings/service_hooks.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSettings>

#include <cmath>
#include <optional>

namespace quirn::Theme {

QColor rgb(double red, double green, double blue) { return QColor::fromRgbF(float(red), float(green), float(blue)); }

QColor unreadFallback() {
  static const QColor c = rgb(1.0, 0.45, 0.1);
  return c;
}

static QPalette appPalette() {
  // Without a GUI application (tools, tests of the core) Qt's default palette.
  return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::palette() : QPalette();
}

DynamicColor windowBackground() {
  static const DynamicColor c(appPalette().color(QPalette::Window));
  return c;
}

DynamicColor underPageBackground() {
  // A factor of 106 divides the colour's HSV value by 1.06: a window grey of 239 becomes about
  // 225.
  static const DynamicColor c(appPalette().color(QPalette::Window).darker(106));
  return c;
}

static std::optional<double> &cachedScale() {
  static std::optional<double> scale;
  // From the first use on, every assignment of the setting reaches the
  // cache; before it, the stored value is read.
  static const bool following = [] {
    // Both textScale() and setTextScale() come through here, so whichever runs first installs the
    // hook, and the static keeps it to one registration.
    ServiceHooks::setTextScaleApplied([](double s) { setTextScale(s); });
    return true;
  }();
  (void)following;
  return scale;
}

static double storedTextScale() {
  QSettings settings("Quirn", "Quirn");
  bool ok = false;
  const double v = settings.value("textScale").toDouble(&ok);
  return ok && std::isfinite(v) && v > 0 ? v : 1.0;
}

double textScale() {
  auto &scale = cachedScale();
  // A scale set before the first read fills the cache, and the stored value is then not read.
  if (!scale) scale = storedTextScale();
  return *scale;
}

// Zero, negative, infinite and NaN scales become 1.0, so the cache holds only usable factors.
void setTextScale(double scale) { cachedScale() = std::isfinite(scale) && scale > 0 ? scale : 1.0; }

#define QUIRN_FIXED_COLOR(name, r, g, b) \
  QColor name() {                        \
    static const QColor c = rgb(r, g, b); \
    return c;                            \
  }
QUIRN_FIXED_COLOR(accent, 0.17, 0.43, 0.95)
QUIRN_FIXED_COLOR(accentLight, 0.38, 0.72, 1.0)
QUIRN_FIXED_COLOR(orange, 1.0, 0.45, 0.1)
QUIRN_FIXED_COLOR(slate, 0.45, 0.5, 0.6)
QUIRN_FIXED_COLOR(blue, 0.2, 0.55, 1.0)
QUIRN_FIXED_COLOR(purple, 0.6, 0.4, 0.98)
QUIRN_FIXED_COLOR(teal, 0.12, 0.7, 0.62)
QUIRN_FIXED_COLOR(amber, 1.0, 0.7, 0.1)
QUIRN_FIXED_COLOR(sky, 0.25, 0.65, 0.95)
QUIRN_FIXED_COLOR(grey, 0.55, 0.55, 0.62)
QUIRN_FIXED_COLOR(green, 0.3, 0.72, 0.4)
QUIRN_FIXED_COLOR(red, 0.92, 0.3, 0.32)
QUIRN_FIXED_COLOR(copper, 0.8, 0.45, 0.2)
QUIRN_FIXED_COLOR(violet, 0.62, 0.38, 0.98)
#undef QUIRN_FIXED_COLOR

static QColor primaryAt(bool dark, double opacity) {
  // White on dark, black on light; at 0.045 opacity the alpha is about 11 of 255, a faint wash
  // over whatever lies beneath.
  QColor c = dark ? QColor(Qt::white) : QColor(Qt::black);
  c.setAlphaF(float(opacity));
  return c;
}
QColor cardFill(bool dark) { return primaryAt(dark, 0.045); }
QColor cardStroke(bool dark) { return primaryAt(dark, 0.08); }

} // namespace quirn::Theme
