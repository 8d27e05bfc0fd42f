// The shared controls in a gallery under the offscreen platform: pictures in
// light and dark for a person to look at, and the behaviour each control
// promises its callers (clicks, busy and disabled buttons, hover rows, panel
// headers, photos in avatars, the refresh button's states).
#include "support/test_env.h"
#include "ui/theme/theme_bridge.h"
#include "ui/theme/view_helpers.h"

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace quirn;

namespace {

QString shotDir() {
  const QString dir = test::binaryDir() + "/tests/ui/screenshots";
  QDir().mkpath(dir);
  return dir;
}

// Waits for a state, with a bound that a passing run never reaches.
bool waitFor(const std::function<bool()> &done) {
  for (int i = 0; i < 6000; ++i) {
    if (done()) return true;
    QTest::qWait(10);
  }
  return done();
}

// A photo that is not square, so a fill that crops shows: a green middle
// between red side bands.
QString writePhoto() {
  QImage img(120, 80, QImage::Format_RGB32);
  img.fill(QColor(0xE0, 0x30, 0x30));
  for (int y = 0; y < img.height(); ++y)
    for (int x = 20; x < 100; ++x) img.setPixel(x, y, qRgb(0x20, 0xC0, 0x40));
  const QString path = test::freshDir("photo") + "/photo.png";
  EXPECT_TRUE(img.save(path));
  return path;
}

class Gallery {
 public:
  explicit Gallery(bool dark) {
    theme_.setDark(dark);
    view_ = std::make_unique<QQuickView>();
    view_->engine()->addImportPath(QStringLiteral("qrc:/"));
    view_->setInitialProperties({{"canvas", dark ? QColor(0x1f, 0x1f, 0x23) : QColor(0xf7, 0xf7, 0xf8)},
                                 {"photo", QUrl::fromLocalFile(photo())}});
    view_->setSource(QUrl::fromLocalFile(test::sourceDir() + "/tests/ui/theme/Gallery.qml"));
    for (const QQmlError &e : view_->errors()) ADD_FAILURE() << e.toString().toStdString();
    view_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
    // Every picture loaded (or failed) before a test starts, so none is
    // still on its way when the gallery goes.
    EXPECT_TRUE(waitFor([&] { return picturesSettled(); }));
  }
  bool picturesSettled() {
    for (const char *name : {"photoAvatar", "brokenPhotoAvatar"}) {
      QQuickItem *avatar = root() ? root()->findChild<QQuickItem *>(QString::fromLatin1(name)) : nullptr;
      QObject *canvas = avatar ? avatar->property("photoCanvas").value<QObject *>() : nullptr;
      if (!canvas) return false;
      const QUrl url = avatar->property("photo").toUrl();
      bool loaded = false, failed = false;
      QMetaObject::invokeMethod(canvas, "isImageLoaded", Q_RETURN_ARG(bool, loaded), Q_ARG(QUrl, url));
      QMetaObject::invokeMethod(canvas, "isImageError", Q_RETURN_ARG(bool, failed), Q_ARG(QUrl, url));
      if (!loaded && !failed) return false;
      if (loaded && !avatar->property("showsPhoto").toBool()) return false;
    }
    QQuickItem *broken = root()->findChild<QQuickItem *>("brokenPhotoAvatar");
    for (QQuickItem *child : broken->childItems())
      if (child->metaObject()->className() == QByteArray("QQuickImage") && child->property("status").toInt() != 3)
        return false;
    return true;
  }
  ~Gallery() {
    // The scene graph drops the pictures' textures only while the window
    // still exists: the items go first, then the window.
    view_->setSource(QUrl());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Removed items give up their nodes and textures at the next frame:
    // wait until one has been drawn.
    bool drawn = false;
    QObject::connect(view_.get(), &QQuickWindow::frameSwapped, [&] { drawn = true; });
    view_->releaseResources();
    view_->update();
    waitFor([&] { return drawn; });
    view_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  static const QString &photo() {
    static const QString path = writePhoto();
    return path;
  }
  QQuickView &view() { return *view_; }
  QQuickItem *root() { return view_->rootObject(); }
  QQuickItem *item(const char *name) {
    QQuickItem *found = root() ? root()->findChild<QQuickItem *>(QString::fromLatin1(name)) : nullptr;
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  QQuickItem *within(QQuickItem *parent, const char *name) {
    QQuickItem *found = parent ? parent->findChild<QQuickItem *>(QString::fromLatin1(name)) : nullptr;
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  QPoint centreOf(QQuickItem *item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  }
  QImage grab() { return view_->grabWindow(); }

 private:
  ThemeBridge &theme_ = ThemeBridge::shared();
  std::unique_ptr<QQuickView> view_;
};

class SharedControls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  }
};

TEST_F(SharedControls, GalleryScreenshots) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    Gallery g(dark);
    ASSERT_NE(g.root(), nullptr);
    g.root()->setProperty("syncing", true);
    QQuickItem *tile = g.within(g.item("brand64"), "brandTile");
    ASSERT_TRUE(waitFor([&] { return tile->property("status").toInt() == 1; })) << "the tile did not load";
    ASSERT_TRUE(waitFor([&] { return g.item("photoAvatar")->property("showsPhoto").toBool(); }));
    QTest::qWait(400);  // the spinner's entrance
    // Canvases paint a frame after they are shown: the photo's circle and
    // the buttons' capsules.
    const QColor canvas = g.root()->property("canvas").value<QColor>();
    const QPoint photo = g.centreOf(g.item("photoAvatar"));
    QQuickItem *button = g.item("enabledButton");
    const QPoint capsule = button->mapToScene(QPointF(9, button->height() / 2)).toPoint();
    QImage img;
    EXPECT_TRUE(waitFor([&] {
      img = g.grab();
      return img.pixelColor(photo) != canvas && img.pixelColor(capsule) != canvas;
    }));
    ASSERT_FALSE(img.isNull());
    EXPECT_TRUE(img.save(shotDir() + (dark ? "/controls-dark.png" : "/controls-light.png")));
  }
}

TEST_F(SharedControls, GradientButtonClicksOnlyWhenEnabledAndNotBusy) {
  Gallery g(false);
  struct Case {
    const char *name;
    int clicks;        // after one click in the middle
    double opacity;    // of the whole button
    bool shadow;
    bool spinner;      // the white spinner in place of the icon
    bool greyed;       // drawn with little colour left
  };
  const QList<Case> cases = {
      {"enabledButton", 1, 1.0, true, false, false},
      {"busyButton", 0, 1.0, true, true, false},
      {"disabledButton", 0, 0.4, false, false, true},
  };
  // Canvases paint a frame after they are shown: wait until every capsule is.
  const QColor canvas(0xf7, 0xf7, 0xf8);
  const auto fillOf = [&](const QImage &img, const Case &c) {
    QQuickItem *button = g.item(c.name);
    return img.pixelColor(button->mapToScene(QPointF(9, button->height() / 2)).toPoint());
  };
  QImage img;
  EXPECT_TRUE(waitFor([&] {
    img = g.grab();
    for (const Case &c : cases)
      if (fillOf(img, c) == canvas) return false;
    return true;
  }));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QQuickItem *button = g.item(c.name);
    ASSERT_NE(button, nullptr);
    g.root()->setProperty("buttonClicks", 0);
    QTest::mouseClick(&g.view(), Qt::LeftButton, Qt::NoModifier, g.centreOf(button));
    QTest::qWait(20);
    EXPECT_EQ(g.root()->property("buttonClicks").toInt(), c.clicks);
    EXPECT_NEAR(button->opacity(), c.opacity, 1e-6);
    EXPECT_EQ(g.within(button, "gradientCapsule")->property("shadow").toBool(), c.shadow);
    EXPECT_EQ(g.within(button, "gradientBusy")->isVisible(), c.spinner);
    EXPECT_EQ(g.within(button, "gradientIcon")->isVisible(), !c.spinner);
    EXPECT_EQ(button->height(), 32);
    // Inside the capsule's left end, clear of the label. Faded alone, the
    // accent over this canvas keeps a saturation of about 0.33.
    const QColor fill = fillOf(img, c);
    if (c.greyed)
      EXPECT_LT(fill.hsvSaturationF(), 0.2) << fill.name().toStdString();
    else
      EXPECT_GT(fill.hsvSaturationF(), 0.5) << fill.name().toStdString();
  }
  // The capsule is the hit shape: its rounded-off corner does not click.
  QQuickItem *button = g.item("enabledButton");
  g.root()->setProperty("buttonClicks", 0);
  QTest::mouseClick(&g.view(), Qt::LeftButton, Qt::NoModifier, button->mapToScene(QPointF(1, 1)).toPoint());
  QTest::qWait(20);
  EXPECT_EQ(g.root()->property("buttonClicks").toInt(), 0);
}

TEST_F(SharedControls, PressedButtonShrinksAndComesBack) {
  Gallery g(false);
  QQuickItem *button = g.item("enabledButton");
  ASSERT_NE(button, nullptr);
  QQuickItem *face = button->childItems().value(0);
  ASSERT_NE(face, nullptr);
  const auto scale = [&] {
    QQmlListReference transforms(face, "transform");
    return transforms.count() == 1 ? transforms.at(0)->property("xScale").toDouble() : -1.0;
  };
  EXPECT_DOUBLE_EQ(scale(), 1.0);
  QTest::mousePress(&g.view(), Qt::LeftButton, Qt::NoModifier, g.centreOf(button));
  EXPECT_TRUE(waitFor([&] { return std::abs(scale() - 0.96) < 1e-9; })) << scale();
  QTest::mouseRelease(&g.view(), Qt::LeftButton, Qt::NoModifier, g.centreOf(button));
  EXPECT_TRUE(waitFor([&] { return scale() == 1.0; })) << scale();
}

TEST_F(SharedControls, HoverRowHighlightsAndRunsItsAction) {
  Gallery g(false);
  struct Case {
    const char *name;
    int clicks;
  };
  for (const Case &c : QList<Case>{{"hoverRow", 1}, {"quietRow", 0}}) {
    SCOPED_TRACE(c.name);
    QQuickItem *row = g.item(c.name);
    ASSERT_NE(row, nullptr);
    QQuickItem *fill = g.within(row, "hoverFill");
    EXPECT_EQ(fill->property("color").value<QColor>().alpha(), 0);
    QTest::mouseMove(&g.view(), g.centreOf(row));
    EXPECT_TRUE(waitFor([&] { return row->property("hovering").toBool(); }));
    EXPECT_NEAR(fill->property("color").value<QColor>().alphaF(), 0.05, 0.01);
    EXPECT_EQ(fill->property("radius").toDouble(), 8);
    g.root()->setProperty("rowClicks", 0);
    QTest::mouseClick(&g.view(), Qt::LeftButton, Qt::NoModifier, g.centreOf(row));
    QTest::qWait(20);
    EXPECT_EQ(g.root()->property("rowClicks").toInt(), c.clicks);
    QTest::mouseMove(&g.view(), QPoint(2, 2));
    EXPECT_TRUE(waitFor([&] { return !row->property("hovering").toBool(); }));
  }
}

TEST_F(SharedControls, PanelHeaderOnlyWithATitleAndItsBadgeOnlyWithASymbol) {
  Gallery g(false);
  QQuickItem *withBadge = g.item("panelWithBadge");
  QQuickItem *withoutTitle = g.item("panelWithoutTitle");
  ASSERT_NE(withBadge, nullptr);
  ASSERT_NE(withoutTitle, nullptr);
  EXPECT_TRUE(g.within(withBadge, "panelHeader")->isVisible());
  QQuickItem *badge = g.within(withBadge, "panelBadge");
  EXPECT_TRUE(badge->isVisible());
  EXPECT_EQ(badge->width(), 20);
  EXPECT_EQ(badge->property("color").value<QColor>(), g.root()->findChild<QObject *>("badge28")->property("color").value<QColor>())
      << "the badge takes the panel's colour";
  EXPECT_FALSE(g.within(withoutTitle, "panelHeader")->isVisible()) << "a symbol alone makes no header";
  withBadge->setProperty("symbol", QString());
  EXPECT_FALSE(badge->isVisible());
  EXPECT_TRUE(g.within(withBadge, "panelHeader")->isVisible());
}

TEST_F(SharedControls, IconBadgeAndBrandMarkSizes) {
  Gallery g(false);
  struct Case {
    const char *name;
    double size;
  };
  for (const Case &c : QList<Case>{{"badge28", 28}, {"badge44", 44}}) {
    SCOPED_TRACE(c.name);
    QQuickItem *badge = g.item(c.name);
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->width(), c.size);
    EXPECT_DOUBLE_EQ(g.within(badge, "badgeFill")->property("radius").toDouble(), 0.28 * c.size);
    QQuickItem *symbol = g.within(badge, "badgeSymbol");
    EXPECT_FALSE(symbol->property("text").toString().isEmpty());
    EXPECT_EQ(symbol->property("font").value<QFont>().pixelSize(), scaledFontSize(0.5 * c.size, 1.0));
    EXPECT_EQ(symbol->property("color").value<QColor>(), QColor(Qt::white));
  }
  for (const Case &c : QList<Case>{{"brand32", 32}, {"brand64", 64}}) {
    SCOPED_TRACE(c.name);
    QQuickItem *mark = g.item(c.name);
    ASSERT_NE(mark, nullptr);
    QQuickItem *tile = g.within(mark, "brandTile");
    EXPECT_TRUE(waitFor([&] { return tile->property("status").toInt() == 1; })) << "the tile did not load";
    EXPECT_EQ(mark->width(), c.size);
    EXPECT_DOUBLE_EQ(tile->width(), 1.22 * c.size);
    // It overflows its square evenly on every side.
    EXPECT_DOUBLE_EQ(tile->x(), -0.11 * c.size);
    EXPECT_DOUBLE_EQ(tile->y(), -0.11 * c.size);
  }
}

TEST_F(SharedControls, AvatarShowsItsPhotoInACircleElseTheInitials) {
  Gallery g(false);
  QQuickItem *withPhoto = g.item("photoAvatar");
  ASSERT_NE(withPhoto, nullptr);
  ASSERT_TRUE(waitFor([&] { return withPhoto->property("showsPhoto").toBool(); }));
  struct Case {
    const char *name;
    bool photo;
  };
  for (const Case &c : QList<Case>{{"photoAvatar", true}, {"plainAvatar", false}, {"brokenPhotoAvatar", false}}) {
    SCOPED_TRACE(c.name);
    QQuickItem *avatar = g.item(c.name);
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->property("showsPhoto").toBool(), c.photo);
    EXPECT_EQ(g.within(avatar, "avatarCircle")->isVisible(), !c.photo);
    // Only an avatar given a photo carries a canvas for it.
    EXPECT_EQ(avatar->property("photoCanvas").value<QObject *>() != nullptr,
              !avatar->property("photo").toUrl().isEmpty());
    EXPECT_EQ(g.within(avatar, "avatarInitials")->isVisible(), !c.photo);
  }
  // The circle paints once its own copy of the picture has loaded.
  const QPoint centre = g.centreOf(withPhoto);
  QImage img;
  waitFor([&] {
    img = g.grab();
    return img.pixelColor(centre) != QColor(0xf7, 0xf7, 0xf8);
  });
  const QColor middle = img.pixelColor(centre);
  EXPECT_GT(middle.green(), 150) << "the photo's middle fills the circle: " << middle.name().toStdString();
  EXPECT_LT(middle.red(), 80);
  // Cropped to the square middle of the photo, so its red side bands show
  // nowhere; and clipped to the circle, so the square's corner is canvas.
  const QColor edge = img.pixelColor(withPhoto->mapToScene(QPointF(3, withPhoto->height() / 2)).toPoint());
  EXPECT_LT(edge.red(), 120) << edge.name().toStdString();
  const QColor corner = img.pixelColor(withPhoto->mapToScene(QPointF(1, 1)).toPoint());
  EXPECT_EQ(corner, QColor(0xf7, 0xf7, 0xf8)) << corner.name().toStdString();
}

TEST_F(SharedControls, RefreshButtonSpinnerThenCheckThenArrow) {
  Gallery g(false);
  QQuickItem *button = g.item("refreshButton");
  ASSERT_NE(button, nullptr);
  QQuickItem *spinner = g.within(button, "refreshSpinner");
  QQuickItem *check = g.within(button, "refreshCheck");
  QQuickItem *arrow = g.within(button, "refreshArrow");
  const auto showing = [&](QQuickItem *shown) {
    return waitFor([&] {
      for (QQuickItem *i : {spinner, check, arrow})
        if (i->opacity() != (i == shown ? 1.0 : 0.0) || i->isVisible() != (i == shown)) return false;
      return shown == arrow || shown->scale() == 1.0;
    });
  };
  EXPECT_TRUE(showing(arrow));
  g.root()->setProperty("syncing", true);
  EXPECT_TRUE(showing(spinner));
  g.root()->setProperty("syncing", false);
  // The check mark's 1.1 s can pass before a busy machine draws it, so only
  // its turn is checked here; the pictures show it.
  EXPECT_TRUE(check->property("shown").toBool());
  EXPECT_FALSE(spinner->property("shown").toBool());
  EXPECT_TRUE(showing(arrow)) << "the check mark goes after a while";
}

// A binding that calls the theme's helpers follows a change of look or of
// text scale at once, as one that reads a property does: a view left open
// across the change (the settings window, the sidebar) keeps nothing of the
// old one. Also through a function of the view's own.
TEST_F(SharedControls, BindingsThatCallTheThemeFollowTheLookAndTheTextScale) {
  ThemeBridge &theme = ThemeBridge::shared();
  theme.setDark(false);
  theme.setTextScale(1.0);
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&engine);
  component.setData(R"(import QtQuick
import Quirn.Theme
QtObject {
    function faintAt(opacity) { return Theme.primaryAt(opacity) }
    property int size: Theme.font(13)
    property color faint: Theme.primaryAt(0.07)
    property int sizeByFunction: (function () { return Theme.font(10.5) })()
    property color faintByFunction: faintAt(0.5)
})",
                    QUrl());
  std::unique_ptr<QObject> view(component.create());
  ASSERT_NE(view, nullptr) << component.errorString().toStdString();
  struct Step {
    const char *name;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"larger text", [&] { theme.setTextScale(1.5); }},
      {"dark look", [&] { theme.setDark(true); }},
      {"smaller text in the dark", [&] { theme.setTextScale(0.85); }},
      {"light look", [&] { theme.setDark(false); }},
      {"text back to its size", [&] { theme.setTextScale(1.0); }},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    EXPECT_EQ(view->property("size").toInt(), theme.font(13));
    EXPECT_EQ(view->property("sizeByFunction").toInt(), theme.font(10.5));
    EXPECT_EQ(view->property("faint").value<QColor>(), theme.primaryAt(0.07));
    EXPECT_EQ(view->property("faintByFunction").value<QColor>(), theme.primaryAt(0.5));
  }
}

}  // namespace
