#include "ui/theme/theme.h"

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
  static const DynamicColor c(appPalette().color(QPalette::Window).darker(106));
  return c;
}

static std::optional<double> &cachedScale() {
  static std::optional<double> scale;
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
  if (!scale) scale = storedTextScale();
  return *scale;
}

void setTextScale(double scale) { cachedScale() = std::isfinite(scale) && scale > 0 ? scale : 1.0; }

} // namespace quirn::Theme
