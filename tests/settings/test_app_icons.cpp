/*
 * Checks the table of icon designs, the pictures drawn from it and the way a chosen design becomes
 * the application's window icon. Rendering is tested by sampling pixels at places computed from
 * the tile's proportions, with the mascot left out where the bare gradient matters. The last two
 * tests go through Prefs, whose setter applies the icon at once, and they change process-wide icon
 * theme state that the lookup of "classic" depends on.
 */
#include "settings/app_icons.h"
#include "settings/prefs.h"
#include "support/settings_fixture.h"
#include "support/test_env.h"
#include "settings/mascot_assets.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QSet>

#include <cmath>

using namespace quirn;
using quirn::test::SettingsTest;

namespace {

// Interpolates each channel linearly, from `a` at t = 0 to `b` at t = 1; the result is opaque.
QColor mix(const QColor &a, const QColor &b, double t) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// The largest difference in one channel, alpha ignored: (10, 20, 30) and (12, 20, 27) are 3 apart.
int distance(const QColor &a, const QColor &b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// Coordinates are cut to the pixel that contains them, so 24.86 reads pixel 24.
QColor pixel(const QImage &img, double x, double y) { return img.pixelColor(int(x), int(y)); }

QString outputDir() {
  const QString dir = quirn::test::binaryDir() + "/tests/settings/app-icons";
  QDir().mkpath(dir);
  return dir;
}

} // namespace

TEST(AppIcons, DesignTable) {
  QStringList ids, names;
  for (const auto &d : AppIcons::designs()) {
    ids << d.id;
    names << d.name;
  }
  // The order counts as well: other checks reach designs by index.
  EXPECT_EQ(ids, (QStringList{"classic", "ocean", "mint", "grape", "rose", "sun", "teal", "graphite", "paper",
                              "midnight", "neon", "aurora", "ember", "forest", "sky", "mono"}));
  // Names are neither unique nor tied to the ids: "classic" and "sky" are both shown as "Sky", and
  // "ocean" as "Sunset". Only the id identifies a design.
  EXPECT_EQ(names[0], "Sky");
  EXPECT_EQ(names[1], "Sunset");
  EXPECT_EQ(names[14], "Sky");
  EXPECT_EQ(AppIcons::design("ember").from, QColor(0x2A, 0x0E, 0x08));
  EXPECT_EQ(AppIcons::design("paper").glyph, QColor(0xF2, 0x54, 0x2D));
  // An unknown id falls back to "classic" instead of failing.
  EXPECT_EQ(AppIcons::design("no-such-design").id, "classic");
  QSet<QString> dark;
  for (const auto &d : AppIcons::designs())
    if (d.dark) dark << d.id;
  EXPECT_EQ(dark, (QSet<QString>{"midnight", "neon", "aurora", "ember", "forest", "mono"}));
  EXPECT_FALSE(AppIcons::designs()[0] == AppIcons::designs()[14]) << "same name, different design";
}

// Every design at the three sizes, saved for a person to look at; the corners
// outside the tile stay transparent.
TEST(AppIcons, EveryDesignRendersAtEachSize) {
  const QString dir = outputDir();
  for (const auto &d : AppIcons::designs()) {
    for (int size : {16, 128, 512}) {
      const QImage img = AppIcons::render(d, size);
      ASSERT_EQ(img.size(), QSize(size, size)) << d.id.toStdString();
      EXPECT_TRUE(img.save(QString("%1/%2-%3.png").arg(dir, d.id).arg(size)));
      for (auto [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}})
        EXPECT_EQ(img.pixelColor(x, y).alpha(), 0) << d.id.toStdString() << " at " << size << " corner " << x << "," << y;
      // The middle of the tile is opaque.
      EXPECT_EQ(img.pixelColor(size / 2, size / 2).alpha(), 255) << d.id.toStdString() << " " << size;
    }
  }
}

// The gradient runs from the top-left to the bottom-right of the tile.
TEST(AppIcons, GradientEndsAndTileGeometry) {
  for (const auto &d : AppIcons::designs()) {
    for (int size : {128, 512}) {
      // The null image leaves the mascot out, so the samples on the diagonal see only the
      // gradient.
      const QImage img = AppIcons::render(d, size, QImage());
      // The tile is inset by 100/1024 of the size on each side: at 512 it starts at 50 and is 412
      // wide, at 128 it starts at 12.5 and is 103 wide.
      const double i = size * 100.0 / 1024.0, w = size - 2 * i;
      // The ends are sampled a little way in, because the rounded corners cut off the diagonal at
      // t = 0 and t = 1. The tolerance of 4 leaves room for pixel truncation and colour rounding.
      for (double t : {0.12, 0.5, 0.88}) {
        const QColor seen = pixel(img, i + t * w, i + t * w);
        EXPECT_LE(distance(seen, mix(d.from, d.to, t)), 4)
            << d.id.toStdString() << " size " << size << " at t=" << t;
        EXPECT_EQ(seen.alpha(), 255);
      }
      // Just inside the left edge is tile; well outside it only a faint shadow.
      EXPECT_EQ(pixel(img, i + 1.5, size / 2.0).alpha(), 255) << size;
      EXPECT_LT(pixel(img, i - 2.5, size / 2.0).alpha(), 80) << size;
      // The rounded corner: the tile's bounding corner is outside the outline.
      EXPECT_LT(pixel(img, i + 1, i + 1).alpha(), 80) << size;
      // A soft black shadow falls below the tile, more than above it.
      const QColor below = pixel(img, size / 2.0, i + w + 0.012 * size), above = pixel(img, size / 2.0, i - 0.008 * size);
      // At 512 the tile ends at 462, and the samples are rows 468 below it and 45 above it. The
      // two bounds ask for a shadow that is visible yet translucent.
      EXPECT_GT(below.alpha(), 8) << size;
      EXPECT_LT(below.alpha(), 110) << size;
      EXPECT_LT(above.alpha(), below.alpha()) << size;
      EXPECT_EQ(below.red(), 0);
    }
  }
}

TEST(AppIcons, MascotPoseFollowsDarkFlag) {
  EXPECT_EQ(AppIcons::mascotAssetName(AppIcons::design("neon")), "Quirn-happy");
  EXPECT_EQ(AppIcons::mascotAssetName(AppIcons::design("mint")), "Quirn-center");
  ASSERT_FALSE(mascotAsset("Quirn-happy").isNull());
  ASSERT_FALSE(mascotAsset("Quirn-center").isNull());
  // An unknown asset name gives a null image, the same value that makes `render` leave the mascot
  // out.
  EXPECT_TRUE(mascotAsset("Quirn-none").isNull());

  // With the asset, the lower middle of the tile shows the mascot; without it
  // the tile is the bare gradient.
  const auto &mint = AppIcons::design("mint");
  const QImage with = AppIcons::render(mint, 256), without = AppIcons::render(mint, 256, QImage());
  EXPECT_NE(with, without);
  // At 256 the tile starts at 25, so this pixel lies in the margin, where the mascot must change
  // nothing.
  EXPECT_EQ(with.pixelColor(20, 20), without.pixelColor(20, 20)) << "the mascot stays inside the tile";
  // "mono" is a dark design, so its default pose is the happy one and passing the other asset must
  // give a different picture.
  EXPECT_NE(AppIcons::render(AppIcons::design("mono"), 256), AppIcons::render(AppIcons::design("mono"), 256, mascotAsset("Quirn-center")));
}

TEST_F(SettingsTest, ApplySetsTheWindowIcon) {
  Prefs prefs;
  // Ids match by exact case: "Classic" is as unknown as a name not in the table, and both draw the
  // "classic" design.
  const struct {
    const char *setting;
    const char *drawn;
  } cases[] = {
      {"paper", "paper"},
      {"written-by-a-later-version", "classic"},
      {"Classic", "classic"},
      {"classic", "classic"}, // no icon theme has "quirn" here: the drawn design stands in
  };
  QIcon::setThemeSearchPaths({});
  for (const auto &c : cases) {
    // Cleared for each case, so an icon left by the previous one cannot satisfy the checks.
    QGuiApplication::setWindowIcon(QIcon());
    prefs.setAppIcon(c.setting); // applies at once
    const QIcon icon = QGuiApplication::windowIcon();
    ASSERT_FALSE(icon.isNull()) << c.setting;
    // QImage equality also compares formats, so the pixmap's image is converted before the
    // comparison.
    const QImage shown = icon.pixmap(512).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(shown, AppIcons::render(AppIcons::design(c.drawn), 512)) << c.setting;
  }
}

// "classic" is the installed icon of the desktop entry, not a drawn one.
TEST_F(SettingsTest, ClassicIsTheInstalledIcon) {
  const QString root = quirn::test::freshDir("icon-theme");
  QDir().mkpath(root + "/hicolor/64x64/apps");
  QFile index(root + "/hicolor/index.theme");
  ASSERT_TRUE(index.open(QIODevice::WriteOnly));
  index.write("[Icon Theme]\nName=Hicolor\nDirectories=64x64/apps\n\n[64x64/apps]\nSize=64\nType=Fixed\n");
  // Closing writes out the buffered index before the theme lookup reads it.
  index.close();
  QImage installed(64, 64, QImage::Format_ARGB32_Premultiplied);
  // Magenta marks the installed file, so finding it in the window icon shows that the theme's
  // picture was used.
  installed.fill(QColor(0xFF, 0x00, 0xFF));
  ASSERT_TRUE(installed.save(root + "/hicolor/64x64/apps/quirn.png"));
  const QStringList oldPaths = QIcon::themeSearchPaths();
  const QString oldTheme = QIcon::themeName();
  // The theme has to be in place before `setAppIcon`, which applies the icon immediately.
  QIcon::setThemeSearchPaths({root});
  QIcon::setThemeName("hicolor");

  Prefs prefs;
  prefs.setAppIcon("classic");
  const QImage shown = QGuiApplication::windowIcon().pixmap(64).toImage();
  EXPECT_EQ(shown.pixelColor(32, 32), QColor(0xFF, 0x00, 0xFF));
  prefs.setAppIcon("mint");
  EXPECT_NE(QGuiApplication::windowIcon().pixmap(64).toImage().pixelColor(32, 32), QColor(0xFF, 0x00, 0xFF));

  // Search paths and theme name belong to the whole process, so they are put back for the tests
  // that follow.
  QIcon::setThemeSearchPaths(oldPaths);
  QIcon::setThemeName(oldTheme);
}
