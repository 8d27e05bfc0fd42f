/*
 * Sampled pixels and colour pairs are reduced here to plain values that a test can compare with a
 * limit, alongside the folder where pictures are saved.
 */
#include "screenshots.h"

#include "support/test_env.h"

#include <QDir>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace quirn::test {

QString shotDir() {
  const QString dir = binaryDir() + "/tests/ui/screenshots";
  QDir().mkpath(dir);
  return dir;
}

// The area must lie inside the image; an empty one gives opaque black, and a tie goes to whichever
// colour the hash yields first.
QColor commonColour(const QImage &img, const QRect &area) {
  QHash<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ++counts[img.pixel(x, y)];
  QRgb best = 0;
  int most = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > most) {
      most = it.value();
      best = it.key();
    }
  return QColor::fromRgb(best);
}

int distinctColours(const QImage &img) {
  // Sampling every seventh pixel each way keeps this cheap, so the result is a lower bound.
  QSet<QRgb> colours;
  for (int y = 0; y < img.height(); y += 7)
    for (int x = 0; x < img.width(); x += 7) colours.insert(img.pixel(x, y));
  return int(colours.size());
}

static double luminance(const QColor &c) {
  const auto channel = [](int v) {
    const double s = v / 255.0;
    // Undoes the sRGB curve, since the weights below apply to linear light.
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  const QColor rgb = c.toRgb();
  return 0.2126 * channel(rgb.red()) + 0.7152 * channel(rgb.green()) + 0.0722 * channel(rgb.blue());
}

double contrastRatio(const QColor &a, const QColor &b) {
  const double la = luminance(a), lb = luminance(b);
  // White on black gives 1.05 / 0.05 = 21; the offset also prevents division by zero.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor over(const QColor &top, const QColor &background) {
  const double a = top.toRgb().alphaF();
  // Black at opacity 0.2 over white gives 0.8 * 255 = 204 per channel.
  const auto mix = [a](int t, int b) { return int(std::lround(a * t + (1 - a) * b)); };
  const QColor t = top.toRgb(), b = background.toRgb();
  return QColor(mix(t.red(), b.red()), mix(t.green(), b.green()), mix(t.blue(), b.blue()));
}

}  // namespace quirn::test
