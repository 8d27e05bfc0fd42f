#include "screenshots.h"

#include "support/test_env.h"

#include <QDir>
#include <QHash>
#include <QSet>

namespace quirn::test {

QString shotDir() {
  const QString dir = binaryDir() + "/tests/ui/screenshots";
  QDir().mkpath(dir);
  return dir;
}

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
  QSet<QRgb> colours;
  for (int y = 0; y < img.height(); y += 7)
    for (int x = 0; x < img.width(); x += 7) colours.insert(img.pixel(x, y));
  return int(colours.size());
}

}  // namespace quirn::test
