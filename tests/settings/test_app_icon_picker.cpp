/*
 * Loads the picker's QML into a real window, clicks its cells with synthetic mouse events and
 * checks the grid's geometry, the ring colours, the stored setting and the application's window
 * icon. The fixture shares one Prefs between the picker and the checks, so a click can be followed
 * from the cell to the settings file. The catalog's caption sizes and design list are tested
 * separately, without a window.
 */
#include "settings/app_icon_catalog.h"
#include "settings/app_icons.h"
#include "settings/prefs.h"
#include "support/settings_fixture.h"
#include "support/test_env.h"

#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace quirn;
using quirn::test::SettingsTest;

class AppIconPickerTest : public SettingsTest {
protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // Qt takes the graphics API only before the first scene graph is set up, so this precedes the
    // window.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    prefs = std::make_unique<Prefs>();
    AppIconCatalog::registerWith(&engine);
    QQmlComponent component(&engine, QUrl("qrc:/Quirn/Settings/AppIconPicker.qml"));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    window = std::make_unique<QQuickWindow>();
    window->setObjectName("settings");
    window->resize(640, 220);
    picker.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
        {{"prefs", QVariant::fromValue<QObject *>(prefs.get())}, {"catalog", QVariant::fromValue<QObject *>(&catalog)}})));
    ASSERT_TRUE(picker) << component.errorString().toStdString();
    // This sets the visual parent only; `picker` still owns the item and has to release it before
    // the window goes.
    picker->setParentItem(window->contentItem());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    // Let the scene graph drop the thumbnails' textures before the window goes.
    picker.reset();
    // TearDown also runs when an assertion stopped SetUp early, and then there may be no window
    // yet.
    if (window) {
      window->releaseResources();
      window->update();
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    window.reset();
    // Prefs outlives the picker, which was handed a plain pointer to it, and goes before the base
    // class wipes the settings.
    prefs.reset();
    SettingsTest::TearDown();
  }

  // Repeater delegates are items of the grid, not QObject children of it.
  static QQuickItem *findItem(QQuickItem *root, const QString &name) {
    if (root->objectName() == name) return root;
    for (QQuickItem *child : root->childItems())
      if (QQuickItem *found = findItem(child, name)) return found;
    return nullptr;
  }
  QQuickItem *find(const QString &name) { return findItem(picker.get(), name); }
  // A missing cell ends only this helper, not the calling test, so the checks after a click still
  // run.
  void click(const QString &id) {
    QQuickItem *cell = find("cell-" + id);
    ASSERT_TRUE(cell) << id.toStdString();
    const QPointF centre = cell->mapToScene(QPointF(cell->width() / 2, cell->height() / 2));
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  }

  // Members are destroyed in reverse order, so the engine outlives whatever was created through
  // it.
  QQmlEngine engine;
  AppIconCatalog catalog;
  std::unique_ptr<Prefs> prefs;
  std::unique_ptr<QQuickWindow> window;
  std::unique_ptr<QQuickItem> picker;
};

TEST_F(AppIconPickerTest, GridOfDesignsAndChoosing) {
  // Eight columns of 64 with 10 between them; rows 12 apart.
  QQuickItem *first = find("cell-classic"), *eighth = find("cell-graphite"), *ninth = find("cell-paper");
  ASSERT_TRUE(first && eighth && ninth);
  EXPECT_EQ(first->width(), 64);
  const QPointF a = first->mapToItem(picker.get(), QPointF()), h = eighth->mapToItem(picker.get(), QPointF()),
                i = ninth->mapToItem(picker.get(), QPointF());
  // Seven steps of 64 + 10 lead from the first column to the eighth: 518.
  EXPECT_EQ(h.x() - a.x(), 7 * 74);
  EXPECT_EQ(i.x(), a.x()) << "the ninth design starts the second row";
  EXPECT_EQ(i.y() - a.y(), first->height() + 12);
  // The gap is counted only between columns: 512 + 70 = 582, with none after the last.
  EXPECT_EQ(picker->implicitWidth(), 8 * 64 + 7 * 10);

  // Without a border object this gives an invalid colour, whose alpha is 255, so it cannot pass
  // for the transparent ring of an unchosen design.
  auto ring = [&](const char *id) {
    QObject *border = qvariant_cast<QObject *>(find(QString("ring-") + id)->property("border"));
    return border ? border->property("color").value<QColor>() : QColor();
  };
  EXPECT_EQ(ring("classic"), QColor(0x2B, 0x6E, 0xF2));
  EXPECT_EQ(ring("neon").alpha(), 0);

  click("neon");
  EXPECT_EQ(prefs->appIcon(), "neon");
  EXPECT_FALSE(QGuiApplication::windowIcon().isNull());
  EXPECT_EQ(ring("neon"), QColor(0x2B, 0x6E, 0xF2));
  EXPECT_EQ(ring("classic").alpha(), 0);

  // The chosen design pressed again writes and applies it again.
  QGuiApplication::setWindowIcon(QIcon());
  // Both the window icon and the stored key are gone before the second click, so the checks below
  // pass only if that click sets them again.
  QSettings("Quirn", "Quirn").remove("appIcon");
  click("neon");
  EXPECT_FALSE(QGuiApplication::windowIcon().isNull());
  EXPECT_EQ(readRaw("appIcon").toString(), "neon");

  // No click follows: the ring of the chosen design has to follow the accent by itself.
  prefs->setAccentHex("#E8448C");
  EXPECT_EQ(ring("neon"), QColor(0xE8, 0x44, 0x8C));

  const QString dir = quirn::test::binaryDir() + "/tests/settings";
  QDir().mkpath(dir);
  EXPECT_TRUE(window->grabWindow().save(dir + "/app-icon-picker.png"));
}

TEST(AppIconCatalogs, CaptionSizeRoundsHalvesToEven) {
  // The cases fit a base of 9.5 points: 9.5 rounds up to 10 but 28.5 rounds down to 28, both to
  // the even neighbour.
  const struct {
    double scale;
    int points;
  } cases[] = {{1.0, 10}, {3.0, 28}, {0.5, 5}, {2.0, 19}, {1.1, 10}, {1.2, 11}};
  for (const auto &c : cases) EXPECT_EQ(AppIconCatalog::captionPointSize(c.scale), c.points) << c.scale;
  AppIconCatalog catalog;
  const QVariantList designs = catalog.designs();
  ASSERT_EQ(designs.size(), AppIcons::designs().size());
  EXPECT_EQ(designs[1].toMap().value("id"), "ocean");
  EXPECT_EQ(designs[1].toMap().value("name"), "Sunset");
}
