/*
 * Binds one QML object to a Prefs and an AppState and checks that changes travel both ways.
 * Setters called from C++ must show in the bound properties at once, and what the QML functions
 * pick and clearRail write must be visible through the C++ getters. Both objects are declared
 * before the engine, so they outlive it and the view.
 */
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "support/settings_fixture.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <memory>

using namespace quirn;
using quirn::test::SettingsTest;

// Views bind to the settings and the shared state; a change on either side
// reaches the other.
TEST_F(SettingsTest, QmlBindingsFollowChanges) {
  Prefs prefs;
  AppState state(prefs);
  QQmlEngine engine;
  engine.rootContext()->setContextProperty("prefs", &prefs);
  engine.rootContext()->setContextProperty("appState", &state);
  QQmlComponent component(&engine);
  component.setData(R"(
    import QtQml
    QtObject {
      property string theme: prefs.colorTheme
      property real scale: prefs.textScale
      property bool palette: appState.showPalette
      property var filter: appState.accountFilter
      property var rail: prefs.customRailHex
      function pick(id) { prefs.colorTheme = id; appState.showPalette = true; appState.accountFilter = "acc-1" }
      function clearRail() { prefs.customRailHex = null }
    })",
                    QUrl("qrc:/bindings-test.qml"));
  std::unique_ptr<QObject> view(component.create());
  ASSERT_TRUE(view) << component.errorString().toStdString();

  EXPECT_EQ(view->property("theme").toString(), "system");
  EXPECT_FALSE(view->property("palette").toBool());
  EXPECT_TRUE(view->property("filter").isNull());
  EXPECT_TRUE(view->property("rail").isNull());

  prefs.setColorTheme("mint");
  prefs.setTextScale(1.25);
  prefs.setCustomRailHex(QString("#101010"));
  state.setShowPalette(true);
  EXPECT_EQ(view->property("theme").toString(), "mint");
  EXPECT_EQ(view->property("scale").toDouble(), 1.25);
  EXPECT_EQ(view->property("rail").toString(), "#101010");
  EXPECT_TRUE(view->property("palette").toBool());

  // Set back to false first, so that the true read after pick can only come from QML.
  state.setShowPalette(false);
  QMetaObject::invokeMethod(view.get(), "pick", Q_ARG(QVariant, QVariant("sand")));
  EXPECT_EQ(prefs.colorTheme(), "sand");
  EXPECT_TRUE(state.showPalette());
  EXPECT_EQ(state.accountFilter(), QString("acc-1"));
  QMetaObject::invokeMethod(view.get(), "clearRail");
  // A null written from QML leaves no value, matching the unset colour that read as null at the
  // start.
  EXPECT_FALSE(prefs.customRailHex());
}
