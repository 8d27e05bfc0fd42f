/*
 * Turns the design table into id and name maps for QML, whose ids come back in image requests that
 * the provider answers by drawing the design afresh.
 */
#include "settings/app_icon_catalog.h"

#include "settings/app_icons.h"
#include "settings/prefs.h"

#include <QQmlEngine>
#include <QQuickImageProvider>

#include <cmath>


namespace quirn {

namespace {

// "<id>/<size>": the design drawn at that many pixels (at most 1024).
class AppIconImageProvider : public QQuickImageProvider {
public:
  AppIconImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
  QImage requestImage(const QString &id, QSize *size, const QSize &requested) override {
    const qsizetype slash = id.lastIndexOf(u'/');
    const QString designID = slash < 0 ? id : id.left(slash);
    // A size that is not a number parses as 0 and the clamp lifts it to 16; "mint/64" gives 64,
    // plain "mint" 128.
    int pixels = slash < 0 ? 128 : id.mid(slash + 1).toInt();
    // A valid requested size overrides the one in the id.
    if (requested.isValid()) pixels = std::max(requested.width(), requested.height());
    pixels = std::clamp(pixels, 16, 1024);
    const QImage img = AppIcons::render(AppIcons::design(designID), pixels);
    if (size) *size = img.size();
    return img;
  }
};

} // namespace

AppIconCatalog::AppIconCatalog(QObject *parent) : QObject(parent) {}

QVariantList AppIconCatalog::designs() const {
  QVariantList out;
  for (const AppIcons::Design &d : AppIcons::designs()) out << QVariantMap{{"id", d.id}, {"name", d.name}};
  return out;
}

// Scale 1 gives 9.5, so 10; scale 3 gives 28.5, so 28.
int AppIconCatalog::captionPointSize(double textScale) {
  // nearbyint rounds halves to even under the default rounding mode.
  return int(std::nearbyint(9.5 * textScale));
}

int AppIconCatalog::captionPointSize() const { return captionPointSize(Prefs::shared().textScale()); }

void AppIconCatalog::registerWith(QQmlEngine *engine) {
  // The engine owns the provider; the check makes a repeated call harmless.
  if (!engine->imageProvider("appicons")) engine->addImageProvider("appicons", new AppIconImageProvider);
}

} // namespace quirn
