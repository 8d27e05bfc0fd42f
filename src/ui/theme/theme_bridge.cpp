/*
 * Turns the stored preferences into the colours, text sizes and labels that QML reads. The static
 * functions work out a value from their arguments alone, while the shared instance listens to the
 * preferences, judges anew whether the canvas is dark and then announces the change. Text colours
 * and card fills follow that judgement, whereas the rail and canvas are resolved by the chosen
 * appearance. Functions that take arguments report the property they depend on to each registered
 * engine, so bindings that call them run again when it changes.
 */
#include "ui/theme/theme_bridge.h"

#include "settings/prefs.h"
#include "ui/theme/color.h"
#include "ui/theme/color_theme.h"
#include "ui/theme/theme.h"
#include "ui/theme/view_helpers.h"

#include <QGuiApplication>
#include <QMetaProperty>
#include <QPalette>
#include <QQmlEngine>

namespace quirn {

ThemeBridge::TypeSize ThemeBridge::typeSizeFor(double textScale) {
  // Both bounds are exclusive: 1.1 and 0.95 themselves give large, 1.15 gives extraLarge and 0.9
  // gives small.
  if (textScale > 1.1) return TypeSize::extraLarge;
  if (textScale < 0.95) return TypeSize::small;
  return TypeSize::large;
}

QString ThemeBridge::typeSizeName(TypeSize size) {
  switch (size) {
    case TypeSize::small: return QStringLiteral("small");
    case TypeSize::large: return QStringLiteral("large");
    case TypeSize::extraLarge: return QStringLiteral("extraLarge");
  }
  return QStringLiteral("large");
}

int ThemeBridge::pixelsFor(TypeSize size) {
  // 15, 17 and 19 of a 17-point body ramp, brought to the desktop's 13.
  switch (size) {
    // 15 * 13 / 17 is about 11.47 and gives 11; 19 * 13 / 17 is about 14.53 and gives 15.
    case TypeSize::small: return 11;
    case TypeSize::large: return 13;
    case TypeSize::extraLarge: return 15;
  }
  return 13;
}

QColor ThemeBridge::tintFor(const QString &accentHex) { return Color::fromHex(accentHex).value_or(Theme::accent()); }

std::optional<bool> ThemeBridge::darkFor(AppearanceMode mode) {
  switch (mode) {
    case AppearanceMode::light: return false;
    case AppearanceMode::dark: return true;
    case AppearanceMode::system: break;
  }
  // No value means the user follows the system, and darkAppearance() then asks the palette.
  return std::nullopt;
}

// A custom colour comes first, then the theme's light and dark pair, then the system colour. A
// custom value that does not parse goes straight to the system colour, not to the theme's pair.
static DynamicColor themedColor(const std::optional<QString> &custom,
                                const std::optional<ColorTheme::HexPair> &themePair,
                                const DynamicColor &systemColor) {
  if (custom) {
    if (auto c = Color::fromHex(*custom)) return DynamicColor(*c);
    return systemColor;
  }
  if (themePair) return Color::dynamic(themePair->first, themePair->second);
  return systemColor;
}

DynamicColor ThemeBridge::canvasColor(const Prefs &prefs) {
  return themedColor(prefs.customCanvasHex(), ColorTheme::preset(prefs.colorTheme()).canvas,
                     Theme::windowBackground());
}

DynamicColor ThemeBridge::railColor(const Prefs &prefs) {
  return themedColor(prefs.customRailHex(), ColorTheme::preset(prefs.colorTheme()).rail,
                     Theme::underPageBackground());
}

QColor ThemeBridge::unreadColor(const Prefs &prefs) {
  const auto custom = prefs.customUnreadHex();
  const QString hex = custom ? *custom : ColorTheme::preset(prefs.colorTheme()).unread;
  return Color::fromHex(hex).value_or(Theme::unreadFallback());
}

void ThemeBridge::applyTheme(Prefs &prefs, const ColorTheme &theme) {
  prefs.setColorTheme(theme.id);
  // Custom colours win over the preset, so they are cleared or the new theme's rail, canvas and
  // unread colours would stay hidden. The accent is copied instead, because tint() reads only the
  // stored accent.
  prefs.setCustomRailHex(std::nullopt);
  prefs.setCustomCanvasHex(std::nullopt);
  prefs.setCustomUnreadHex(std::nullopt);
  prefs.setAccentHex(theme.accent);
}

ThemeBridge &ThemeBridge::shared() {
  // Held by a pointer and never deleted, so it outlives the engines it is given to and is not torn
  // down among the statics at exit.
  static ThemeBridge *theme = new ThemeBridge(Prefs::shared());
  return *theme;
}

ThemeBridge::ThemeBridge(Prefs &prefs, QObject *parent)
    : QObject(parent), prefs_(prefs), scale_(usableTextScale(prefs.textScale())) {
  for (auto signal : {&Prefs::appearanceChanged, &Prefs::colorThemeChanged, &Prefs::customRailHexChanged,
                      &Prefs::customCanvasHexChanged, &Prefs::customUnreadHexChanged, &Prefs::accentHexChanged,
                      &Prefs::densityChanged})
    connect(&prefs_, signal, this, [this] {
      // The canvas is judged before the signal goes out, so a listener that reads primary() or
      // cardFill() in response gets colours for the new canvas. A density change takes this path
      // too.
      followCanvas(canvasColor());
      emit colorsChanged();
    });
  // Connected ahead of changed() below: slots run in connection order, so scale_ is already new
  // when changed() reports a text scale change.
  connect(&prefs_, &Prefs::textScaleChanged, this, [this] { setTextScale(prefs_.textScale()); });
  for (auto signal : {&Prefs::accentHexChanged, &Prefs::appearanceChanged, &Prefs::textScaleChanged})
    connect(&prefs_, signal, this, &ThemeBridge::changed);
  followCanvas(canvasColor());
}

void ThemeBridge::setDark(bool dark) {
  if (dark == dark_) return;
  dark_ = dark;
  emit appearanceChanged();
}

static QColor lightForeground() { return QColor(235, 235, 240); }
static QColor darkForeground() { return QColor(20, 20, 24); }

void ThemeBridge::followCanvas(const QColor &canvas) {
  // Dark means that light text reads better on the canvas, whatever appearance was picked: a black
  // canvas gives true, a white one false, and a custom dark canvas gets light text even in light
  // mode. A tie counts as light.
  setDark(Color::contrastRatio(lightForeground(), canvas) > Color::contrastRatio(darkForeground(), canvas));
}

void ThemeBridge::setTextScale(double scale) {
  // The cleaned value is compared, so two raw scales that clean to the same number send no signal.
  const double s = usableTextScale(scale);
  if (s == scale_) return;
  scale_ = s;
  emit textScaleChanged();
}

QColor ThemeBridge::accent() const { return Theme::accent(); }
QColor ThemeBridge::accentLight() const { return Theme::accentLight(); }
QColor ThemeBridge::amber() const { return Theme::amber(); }
QColor ThemeBridge::purple() const { return Theme::purple(); }
QColor ThemeBridge::teal() const { return Theme::teal(); }
QColor ThemeBridge::orange() const { return Theme::orange(); }
QColor ThemeBridge::violet() const { return Theme::violet(); }
QColor ThemeBridge::green() const { return Theme::green(); }
QColor ThemeBridge::cardFill() const { return Theme::cardFill(dark_); }
QColor ThemeBridge::cardStroke() const { return Theme::cardStroke(dark_); }
QColor ThemeBridge::foreground(double opacity) const {
  QColor c = dark_ ? lightForeground() : darkForeground();
  c.setAlphaF(float(opacity));
  return c;
}
QColor ThemeBridge::primaryAt(double opacity) const {
  static const QMetaProperty dark = staticMetaObject.property(staticMetaObject.indexOfProperty("dark"));
  // foreground() reads dark_ directly, which a binding cannot notice; recording the property here
  // makes the binding run again when the appearance flips.
  bindingReads(dark);
  return foreground(opacity);
}
QColor ThemeBridge::primary() const { return foreground(1.0); }
QColor ThemeBridge::secondary() const { return foreground(0.62); }
QColor ThemeBridge::tertiary() const { return foreground(0.42); }

bool ThemeBridge::darkAppearance() const {
  if (auto d = darkFor(prefs_.appearance())) return *d;
  // Lightness runs from 0 to 255, so a window colour in the lower half counts as dark.
  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

// The desktop's palette has one set of colours, whatever appearance the user
// picked here; where the window would take the system colour, a dark window
// takes dark ones so its light text stays readable.
QColor ThemeBridge::railColor() const {
  const bool dark = darkAppearance();
  // Only the plain system colour is replaced; a custom or preset rail is kept even if it is light.
  // With a light palette whose rail is grey 225, dark mode gives 0x161619 instead, while a system
  // rail below 128 passes through.
  if (dark && !prefs_.customRailHex() && !ColorTheme::preset(prefs_.colorTheme()).rail) {
    const QColor system = railColor(prefs_).resolve(true);
    if (system.lightness() >= 128) return QColor(0x16, 0x16, 0x19);
  }
  return railColor(prefs_).resolve(dark);
}
QColor ThemeBridge::canvasColor() const {
  const bool dark = darkAppearance();
  if (dark && !prefs_.customCanvasHex() && !ColorTheme::preset(prefs_.colorTheme()).canvas) {
    const QColor system = canvasColor(prefs_).resolve(true);
    // Slightly lighter than the rail's substitute, so the two areas stay apart. followCanvas()
    // judges this substituted colour, not the palette's.
    if (system.lightness() >= 128) return QColor(0x1f, 0x1f, 0x23);
  }
  return canvasColor(prefs_).resolve(dark);
}
QColor ThemeBridge::unreadColor() const { return unreadColor(prefs_); }
QColor ThemeBridge::tint() const { return tintFor(prefs_.accentHex()); }
std::optional<bool> ThemeBridge::darkScheme() const { return darkFor(prefs_.appearance()); }
QVariant ThemeBridge::darkSchemeVariant() const {
  const auto d = darkScheme();
  // An invalid QVariant reaches QML as undefined, which keeps "follow the system" distinct from
  // false.
  return d ? QVariant(*d) : QVariant();
}
ThemeBridge::TypeSize ThemeBridge::typeSize() const { return typeSizeFor(prefs_.textScale()); }

int ThemeBridge::font(double base) const {
  static const QMetaProperty textScale =
      staticMetaObject.property(staticMetaObject.indexOfProperty("textScale"));
  // Needed for the same reason as in primaryAt(): without it, text sized through a binding would
  // keep its old size after a scale change.
  bindingReads(textScale);
  return scaledFontSize(base, scale_);
}
QString ThemeBridge::initials(const QString &text) const { return initialsOf(text); }
QColor ThemeBridge::avatarColor(const QString &email) const { return Avatar::colorFor(email); }
QString ThemeBridge::glyph(const QString &symbol) const { return symbolGlyph(symbol); }
QString ThemeBridge::dayLabel(const QDateTime &date) const { return relativeDayLabel(date); }

void ThemeBridge::bindingReads(const QMetaProperty &property) const {
  // Only the engine evaluating a binding records anything.
  for (const QPointer<QQmlEngine> &engine : engines_)
    if (engine) engine->captureProperty(const_cast<ThemeBridge *>(this), property);
}

ThemeBridge *ThemeForeign::create(QQmlEngine *engine, QJSEngine *) {
  ThemeBridge &theme = ThemeBridge::shared();
  // Without this the engine would own the singleton and delete it on shutdown, although other
  // engines and C++ code share the same object.
  QQmlEngine::setObjectOwnership(&theme, QQmlEngine::CppOwnership);
  theme.engines_.removeAll(nullptr);
  theme.engines_.append(engine);
  return &theme;
}

}  // namespace quirn
