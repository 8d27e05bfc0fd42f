#include "ui/theme/theme_bridge.h"

#include "ui/theme/color.h"
#include "ui/theme/theme.h"
#include "ui/theme/view_helpers.h"

namespace quirn {

ThemeBridge::ThemeBridge(QObject *parent) : QObject(parent), scale_(usableTextScale(Theme::textScale())) {}

void ThemeBridge::setDark(bool dark) {
  if (dark == dark_) return;
  dark_ = dark;
  emit appearanceChanged();
}

static QColor lightForeground() { return QColor(235, 235, 240); }
static QColor darkForeground() { return QColor(20, 20, 24); }

void ThemeBridge::followCanvas(const QColor &canvas) {
  setDark(Color::contrastRatio(lightForeground(), canvas) > Color::contrastRatio(darkForeground(), canvas));
}

void ThemeBridge::setTextScale(double scale) {
  const double s = usableTextScale(scale);
  if (s == scale_) return;
  scale_ = s;
  emit textScaleChanged();
}

QColor ThemeBridge::accent() const { return Theme::accent(); }
QColor ThemeBridge::accentLight() const { return Theme::accentLight(); }
QColor ThemeBridge::amber() const { return Theme::amber(); }
QColor ThemeBridge::purple() const { return Theme::purple(); }
QColor ThemeBridge::violet() const { return Theme::violet(); }
QColor ThemeBridge::cardFill() const { return Theme::cardFill(dark_); }
QColor ThemeBridge::cardStroke() const { return Theme::cardStroke(dark_); }
QColor ThemeBridge::primaryAt(double opacity) const {
  QColor c = dark_ ? lightForeground() : darkForeground();
  c.setAlphaF(float(opacity));
  return c;
}
QColor ThemeBridge::primary() const { return primaryAt(1.0); }
QColor ThemeBridge::secondary() const { return primaryAt(0.62); }
QColor ThemeBridge::tertiary() const { return primaryAt(0.42); }

int ThemeBridge::font(double base) const { return scaledFontSize(base, scale_); }
QString ThemeBridge::initials(const QString &text) const { return initialsOf(text); }
QColor ThemeBridge::avatarColor(const QString &email) const { return Avatar::colorFor(email); }
QString ThemeBridge::glyph(const QString &symbol) const { return symbolGlyph(symbol); }
QString ThemeBridge::dayLabel(const QDateTime &date) const { return relativeDayLabel(date); }

}  // namespace quirn

static void initThemeResources() { Q_INIT_RESOURCE(quirn_theme); }

namespace quirn {
void ThemeBridge::registerResources() { initThemeResources(); }
}  // namespace quirn
