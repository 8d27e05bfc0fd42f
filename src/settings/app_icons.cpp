#include "settings/app_icons.h"

#include "settings/mascot_assets.h"
#include "settings/prefs.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quirn::AppIcons {

namespace {

QColor hex(const char *text) { return QColor(QString::fromLatin1(text)); }

// Blur of the alpha channel of a black layer (a shadow): three box blurs in
// each direction, close to a Gaussian whose deviation is half the blur
// radius, in time independent of that radius so that large icons stay cheap.
void boxPass(std::vector<float> &a, std::vector<float> &tmp, int w, int h, int r, bool horizontal) {
  const int n = horizontal ? w : h, lines = horizontal ? h : w;
  const float scale = 1.0f / float(2 * r + 1);
  for (int line = 0; line < lines; ++line) {
    auto at = [&](int i) -> float & {
      return horizontal ? a[size_t(line) * size_t(w) + size_t(i)] : a[size_t(i) * size_t(w) + size_t(line)];
    };
    // Outside the image is transparent.
    float sum = 0;
    for (int i = 0; i <= std::min(r, n - 1); ++i) sum += at(i);
    for (int i = 0; i < n; ++i) {
      tmp[size_t(i)] = sum * scale;
      const int add = i + r + 1, drop = i - r;
      if (add < n) sum += at(add);
      if (drop >= 0) sum -= at(drop);
    }
    for (int i = 0; i < n; ++i) at(i) = tmp[size_t(i)];
  }
}

void blurShadow(QImage &layer, double radius) {
  const double sigma = radius / 2.0;
  // Box widths for three passes that together give this deviation.
  const int r = int(std::floor((std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0) - 1.0) / 2.0 + 0.5));
  if (r < 1) return;
  const int w = layer.width(), h = layer.height();
  std::vector<float> a(size_t(w) * size_t(h)), tmp(size_t(std::max(w, h)));
  for (int y = 0; y < h; ++y) {
    const QRgb *line = reinterpret_cast<const QRgb *>(layer.constScanLine(y));
    for (int x = 0; x < w; ++x) a[size_t(y) * size_t(w) + size_t(x)] = float(qAlpha(line[x]));
  }
  for (int pass = 0; pass < 3; ++pass) {
    boxPass(a, tmp, w, h, r, true);
    boxPass(a, tmp, w, h, r, false);
  }
  for (int y = 0; y < h; ++y) {
    QRgb *line = reinterpret_cast<QRgb *>(layer.scanLine(y));
    for (int x = 0; x < w; ++x)
      line[x] = qRgba(0, 0, 0, std::clamp(int(std::lround(a[size_t(y) * size_t(w) + size_t(x)])), 0, 255));
  }
}

} // namespace

const QList<Design> &designs() {
  static const QList<Design> table = {
      {"classic", "Sky", hex("#78C4FF"), hex("#2B6EF2"), QColor(Qt::white), false},
      {"ocean", "Sunset", hex("#F2542D"), hex("#FF9E33"), QColor(Qt::white), false},
      {"mint", "Mint", hex("#16B07A"), hex("#7FE0A8"), QColor(Qt::white), false},
      {"grape", "Grape", hex("#7B3FF2"), hex("#C46CFF"), QColor(Qt::white), false},
      {"rose", "Rose", hex("#E8448C"), hex("#FF8FB0"), QColor(Qt::white), false},
      {"sun", "Sunshine", hex("#F5A524"), hex("#FFD93D"), QColor(Qt::white), false},
      {"teal", "Lagoon", hex("#0E9AA7"), hex("#3DDBD9"), QColor(Qt::white), false},
      {"graphite", "Graphite", hex("#4A4F57"), hex("#8A909A"), QColor(Qt::white), false},
      {"paper", "Paper", hex("#FFFFFF"), hex("#EDEDED"), hex("#F2542D"), false},
      {"midnight", "Midnight", hex("#111317"), hex("#23262D"), hex("#FF7A45"), true},
      {"neon", "Neon", hex("#0B0B12"), hex("#1A1530"), hex("#37F5C5"), true},
      {"aurora", "Aurora", hex("#1B1F4B"), hex("#2C7DA0"), hex("#A8FFDF"), true},
      {"ember", "Ember", hex("#2A0E08"), hex("#5C1A0D"), hex("#FFB067"), true},
      {"forest", "Forest", hex("#0F2E1F"), hex("#1F5A3A"), hex("#C9F27B"), true},
      {"sky", "Sky", hex("#E6F3FF"), hex("#B7DCFF"), hex("#1E6BFF"), false},
      {"mono", "Mono", hex("#000000"), hex("#000000"), QColor(Qt::white), true},
  };
  return table;
}

const Design &design(const QString &id) {
  for (const Design &d : designs())
    if (d.id == id) return d;
  return designs().front();
}

QString mascotAssetName(const Design &design) {
  return design.dark ? QStringLiteral("Quirn-happy") : QStringLiteral("Quirn-center");
}

QImage render(const Design &design, int size) { return render(design, size, mascotAsset(mascotAssetName(design))); }

QImage render(const Design &design, int size, const QImage &mascot) {
  const int S = std::max(size, 1);
  QImage img(S, S, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);

  const double i = S * 100.0 / 1024.0;
  const double w = S - 2 * i;
  const double radius = 0.2237 * w;
  QPainterPath outline;
  outline.addRoundedRect(QRectF(i, i, w, w), radius, radius);

  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);

  // The shadow: black at 30 % below the tile, blurred; the tile covers the
  // fill itself, so only the blurred edge shows.
  {
    QImage layer(S, S, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter lp(&layer);
    lp.setRenderHint(QPainter::Antialiasing);
    lp.translate(0, 0.01 * S);
    lp.fillPath(outline, QColor(0, 0, 0, int(std::lround(0.3 * 255))));
    lp.end();
    blurShadow(layer, 0.02 * S);
    p.drawImage(0, 0, layer);
  }

  QLinearGradient gradient(QPointF(i, i), QPointF(i + w, i + w));
  gradient.setColorAt(0, design.from);
  gradient.setColorAt(1, design.to);
  p.fillPath(outline, gradient);

  if (!mascot.isNull()) {
    p.save();
    p.setClipPath(outline);
    const double dw = 0.9 * w;
    const double dh = mascot.height() * dw / std::max(mascot.width(), 1);
    // Stands slightly below the tile's lower edge, so the tile cuts it off.
    const double bottom = i + w + 0.02 * w;
    p.drawImage(QRectF(i + w / 2 - dw / 2, bottom - dh, dw, dh), mascot);
    p.restore();
  }
  p.end();
  return img;
}

void apply(const Prefs &prefs) {
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return;
  const QString id = prefs.appIcon();
  if (id == QLatin1String("classic")) {
    // The installed icon that the desktop entry names; drawn only where no
    // icon theme has it (a build run from its folder), so a window is never
    // left without an icon.
    QGuiApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("quirn"), QIcon(QPixmap::fromImage(render(designs().front(), 512)))));
    return;
  }
  QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(render(design(id), 512))));
}

void apply() { apply(Prefs::shared()); }

} // namespace quirn::AppIcons
