/*
 * Passes the appearance settings between the view and Prefs, which holds the values; nothing is
 * cached here. Setters check, round or clamp their input before writing, and changes in Prefs come
 * back as the single changed signal, on which the view reads the values again. Whole themes are
 * applied through ThemeBridge, while single colours are written straight to Prefs as hex text.
 */
#include "ui/settings/appearance_settings_state.h"

#include "settings/prefs.h"
#include "ui/theme/color.h"
#include "ui/theme/color_theme.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_bridge.h"

#include <QVariantMap>

#include <cmath>

namespace quirn {

AppearanceSettingsState::AppearanceSettingsState(QObject *parent) : QObject(parent) {
  Prefs &prefs = Prefs::shared();
  // The list's type is deduced from its members, so the signals in it must share one signature;
  // one with a different parameter list needs its own connect.
  for (auto signal : {&Prefs::appearanceChanged, &Prefs::densityChanged, &Prefs::colorThemeChanged,
                      &Prefs::accentHexChanged, &Prefs::textScaleChanged, &Prefs::emailTextScaleChanged})
    connect(&prefs, signal, this, &AppearanceSettingsState::changed);
}

QStringList AppearanceSettingsState::appearanceTitles() {
  return {QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")};
}
QStringList AppearanceSettingsState::densityTitles() {
  return {QStringLiteral("Compact"), QStringLiteral("Standard"), QStringLiteral("Roomy")};
}

int AppearanceSettingsState::appearance() const { return int(Prefs::shared().appearance()); }
void AppearanceSettingsState::setAppearance(int index) {
  // The cast is only valid within the enum, so dark has to remain its last value; the same holds
  // for roomy in setDensity.
  if (index >= 0 && index <= int(AppearanceMode::dark)) Prefs::shared().setAppearance(AppearanceMode(index));
}
int AppearanceSettingsState::density() const { return int(Prefs::shared().density()); }
void AppearanceSettingsState::setDensity(int index) {
  if (index >= 0 && index <= int(Density::roomy)) Prefs::shared().setDensity(Density(index));
}

// The swatches are resolved for the light or dark look in force at the time of the call, so the
// rows go stale when that look changes and have to be read again.
QVariantList AppearanceSettingsState::themes() const {
  const bool dark = ThemeBridge::shared().dark();
  QVariantList out;
  for (const ColorTheme &t : ColorTheme::presets()) {
    const auto pick = [&](const std::optional<ColorTheme::HexPair> &pair) -> QVariant {
      // A theme without this colour gives an invalid QVariant, which the view can tell apart from
      // a real colour.
      if (!pair) return {};
      return Color::dynamic(pair->first, pair->second).resolve(dark);
    };
    out << QVariantMap{{QStringLiteral("id"), t.id},
                       {QStringLiteral("name"), t.name},
                       {QStringLiteral("rail"), pick(t.rail)},
                       {QStringLiteral("canvas"), pick(t.canvas)},
                       {QStringLiteral("accent"), Color::fromHex(t.accent).value_or(QColor(Qt::blue))},
                       {QStringLiteral("unread"), Color::fromHex(t.unread).value_or(QColor(255, 149, 0))}};
  }
  return out;
}

QString AppearanceSettingsState::currentTheme() const { return Prefs::shared().colorTheme(); }

QColor AppearanceSettingsState::accentColor() const {
  // Stored text that does not parse as a colour falls back to the theme's accent.
  return Color::fromHex(Prefs::shared().accentHex()).value_or(Theme::accent());
}

double AppearanceSettingsState::textScale() const { return Prefs::shared().textScale(); }
void AppearanceSettingsState::setTextScale(double scale) {
  // Rounding comes before clamping, so the result cannot leave the range: 1.357 becomes 1.36 and
  // then 1.35.
  Prefs::shared().setTextScale(std::clamp(storedScale(scale), 0.85, 1.35));
}
double AppearanceSettingsState::emailTextScale() const { return Prefs::shared().emailTextScale(); }
void AppearanceSettingsState::setEmailTextScale(double scale) {
  Prefs::shared().setEmailTextScale(std::clamp(storedScale(scale), 0.8, 1.5));
}

QString AppearanceSettingsState::percent(double scale) {
  // In floating point 1.15 * 100 is slightly below 115, so cutting off the decimals would show
  // 114%; lround gives 115.
  return QString::number(std::lround(scale * 100)) + u'%';
}

double AppearanceSettingsState::storedScale(double value) { return std::round(value * 100) / 100; }

void AppearanceSettingsState::applyTheme(const QString &id) {
  // An id that matches no preset changes nothing.
  for (const ColorTheme &t : ColorTheme::presets())
    if (t.id == id) ThemeBridge::applyTheme(Prefs::shared(), t);
}

void AppearanceSettingsState::resetToThemeColours() {
  // Applies the preset of the stored theme id again, the same step as choosing that theme anew.
  ThemeBridge::applyTheme(Prefs::shared(), ColorTheme::preset(Prefs::shared().colorTheme()));
}

void AppearanceSettingsState::setColour(const QString &well, const QColor &colour) {
  // Stops an invalid colour from being turned into hex text and stored as if it had been chosen. A
  // well name not listed below is ignored as well.
  if (!colour.isValid()) return;
  const QString hex = Color::hexString(colour);
  Prefs &prefs = Prefs::shared();
  if (well == QLatin1String("accent")) prefs.setAccentHex(hex);
  else if (well == QLatin1String("rail")) prefs.setCustomRailHex(hex);
  else if (well == QLatin1String("canvas")) prefs.setCustomCanvasHex(hex);
  else if (well == QLatin1String("unread")) prefs.setCustomUnreadHex(hex);
}

}  // namespace quirn
