/*
 * Maps three settings to what windows need: an accent colour, a light, dark or unset scheme, and a
 * type size. The static functions hold the mapping and take plain values; the getters read the
 * settings afresh through them and cache nothing. A change of any of the three settings emits the
 * one changed signal, so bindings to all the properties are read again.
 */
#include "app/scene_style.h"

#include "settings/prefs.h"
#include "ui/theme/color.h"
#include "ui/theme/theme.h"

#include <QVariant>

namespace quirn {

SceneStyle::TypeSize SceneStyle::typeSizeFor(double textScale) {
  // A scale of 1.2 gives extraLarge and 15 pixels, 0.9 gives small and 11, and 1.1 itself still
  // gives large and 13.
  if (textScale > 1.1) return TypeSize::extraLarge;
  if (textScale < 0.95) return TypeSize::small;
  return TypeSize::large;
}

QString SceneStyle::typeSizeName(TypeSize size) {
  switch (size) {
    case TypeSize::small: return QStringLiteral("small");
    case TypeSize::large: return QStringLiteral("large");
    case TypeSize::extraLarge: return QStringLiteral("extraLarge");
  }
  return QStringLiteral("large");
}

int SceneStyle::pixelsFor(TypeSize size) {
  // 15, 17 and 19 of a 17-point body ramp, brought to the desktop's 13.
  switch (size) {
    case TypeSize::small: return 11;
    case TypeSize::large: return 13;
    case TypeSize::extraLarge: return 15;
  }
  return 13;
}

QColor SceneStyle::tintFor(const QString &accentHex) { return Color::fromHex(accentHex).value_or(Theme::accent()); }

std::optional<bool> SceneStyle::darkFor(AppearanceMode mode) {
  switch (mode) {
    case AppearanceMode::light: return false;
    case AppearanceMode::dark: return true;
    case AppearanceMode::system: break;
  }
  return std::nullopt;
}

SceneStyle::SceneStyle(Prefs &prefs, QObject *parent) : QObject(parent), prefs_(prefs) {
  connect(&prefs_, &Prefs::accentHexChanged, this, &SceneStyle::changed);
  connect(&prefs_, &Prefs::appearanceChanged, this, &SceneStyle::changed);
  connect(&prefs_, &Prefs::textScaleChanged, this, &SceneStyle::changed);
}

QColor SceneStyle::tint() const { return tintFor(prefs_.accentHex()); }
std::optional<bool> SceneStyle::darkScheme() const { return darkFor(prefs_.appearance()); }
QVariant SceneStyle::darkSchemeVariant() const {
  const auto d = darkScheme();
  // No choice becomes an invalid QVariant, which keeps it apart from the false that means light.
  return d ? QVariant(*d) : QVariant();
}
SceneStyle::TypeSize SceneStyle::typeSize() const { return typeSizeFor(prefs_.textScale()); }

}  // namespace quirn
