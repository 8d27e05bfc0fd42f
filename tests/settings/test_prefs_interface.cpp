/*
 * Checks the meta-object of Prefs, that is, the properties, notify signals and methods seen by
 * Qt's reflection and by QML, rather than the stored values. A fixed table pins the names and
 * types of the known settings, while the other two tests walk the properties the class itself
 * declares, so they cover a new property without an edit to the table. notifySignature gives the
 * first two tests the signal name each property must have. The last test generates a QML object
 * from the property list and fires each signal by hand to see which bindings run again.
 */
#include "settings/prefs.h"
#include "support/settings_fixture.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <memory>
#include <set>
#include <string>

using namespace quirn;
using quirn::test::SettingsTest;

namespace {

// The settings the views and the engine were written against, with the type
// each property has. Declaring the settings differently must keep every one of
// them, under the same name and type, with its change signal.
const struct {
  const char *name;
  // Compared as text with QMetaProperty::typeName(), so the spelling has to be the meta-type
  // system's own: "qlonglong" for a 64-bit integer, and no space after the comma in
  // "QMap<QString,QString>".
  const char *type;
} kKnownSettings[] = {
    {"onboarded", "bool"},
    {"shortcutPreset", "quirn::SettingsValues::ShortcutPreset"},
    {"customShortcuts", "QMap<QString,QString>"},
    {"smartInbox", "bool"},
    {"density", "quirn::SettingsValues::Density"},
    {"appearance", "quirn::SettingsValues::AppearanceMode"},
    {"accentHex", "QString"},
    {"darkEmails", "bool"},
    {"textScale", "double"},
    {"emailTextScale", "double"},
    {"undoSendSeconds", "qlonglong"},
    {"newMailSound", "QString"},
    {"notifications", "bool"},
    {"notifyOnlyImportant", "bool"},
    {"notchEnabled", "bool"},
    {"copyLoginCodes", "bool"},
    {"quietWhileSharing", "bool"},
    {"menuBarEnabled", "bool"},
    {"dockBadge", "bool"},
    {"blockTrackers", "bool"},
    {"trustedImageSenders", "QStringList"},
    {"swipeLeft", "quirn::SettingsValues::SwipeAction"},
    {"swipeRight", "quirn::SettingsValues::SwipeAction"},
    {"chatView", "bool"},
    {"aiProvider", "quirn::SettingsValues::AIProvider"},
    {"aiModel", "QString"},
    {"aiBaseURL", "QString"},
    {"writingInstructions", "QString"},
    {"suggestReplies", "bool"},
    {"templates", "QList<quirn::MailTemplate>"},
    {"mcpAllowActions", "bool"},
    {"reminderDays", "qlonglong"},
    {"hiddenMailboxes", "QStringList"},
    {"sidebarOrder", "QStringList"},
    {"colorTheme", "QString"},
    {"customRailHex", "QVariant"},
    {"customCanvasHex", "QVariant"},
    {"customUnreadHex", "QVariant"},
    {"contactPhotos", "bool"},
    {"liveSync", "bool"},
    {"layout", "quirn::SettingsValues::MailLayout"},
    {"translateTo", "QString"},
    {"appIcon", "QString"},
    {"briefEnabled", "bool"},
    {"briefHour", "qlonglong"},
    {"lastBrief", "double"},
    {"rsvpAnswers", "QMap<QString,QString>"},
    {"iCloudBackup", "bool"},
    {"backupFolder", "QString"},
};

// For "density" this gives "densityChanged()". The empty parentheses are part of the rule: a
// signal that carried the new value would have another signature and fail the comparison.
std::string notifySignature(const char *name) { return std::string(name) + "Changed()"; }

} // namespace

TEST_F(SettingsTest, EveryKnownSettingKeepsItsPropertyTypeAndSignal) {
  const QMetaObject &mo = Prefs::staticMetaObject;
  for (const auto &s : kKnownSettings) {
    SCOPED_TRACE(s.name);
    const int index = mo.indexOfProperty(s.name);
    // indexOfProperty gives -1 for an unknown name but also finds inherited properties; the
    // comparison with propertyOffset() refuses both, so a property of a base class cannot stand in
    // for a setting.
    ASSERT_GE(index, mo.propertyOffset());
    const QMetaProperty p = mo.property(index);
    EXPECT_STREQ(p.typeName(), s.type);
    EXPECT_TRUE(p.isReadable());
    EXPECT_TRUE(p.isWritable());
    // Stops the test here, since notifySignal() of a property without one is an invalid method and
    // the checks after it would mean nothing.
    ASSERT_TRUE(p.hasNotifySignal());
    EXPECT_EQ(p.notifySignal().methodSignature().toStdString(), notifySignature(s.name));
    EXPECT_EQ(p.notifySignal().methodType(), QMetaMethod::Signal);
  }
}

// The object's own methods are the change signals of its settings and the
// reload; nothing else is callable from QML, and no signal is left without its
// setting.
TEST_F(SettingsTest, OwnMethodsAreTheChangeSignalsAndTheReload) {
  const QMetaObject &mo = Prefs::staticMetaObject;
  std::set<std::string> expected = {"reloadFromDefaults()"};
  for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
    SCOPED_TRACE(mo.property(i).name());
    ASSERT_TRUE(mo.property(i).hasNotifySignal());
    EXPECT_EQ(mo.property(i).notifySignal().methodSignature().toStdString(), notifySignature(mo.property(i).name()));
    expected.insert(notifySignature(mo.property(i).name()));
  }
  std::set<std::string> actual;
  // Starting at methodOffset() leaves out what QObject brings along, such as destroyed() and
  // deleteLater(); methodCount() includes the inherited ones and is therefore the right upper
  // bound.
  for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
    const QMetaMethod m = mo.method(i);
    SCOPED_TRACE(m.methodSignature().toStdString());
    // QMetaMethod::Method is the type of an invokable function; a slot reports QMetaMethod::Slot,
    // so turning the reload into a slot fails here.
    EXPECT_EQ(m.methodType(), m.name() == "reloadFromDefaults" ? QMetaMethod::Method : QMetaMethod::Signal);
    actual.insert(m.methodSignature().toStdString());
  }
  EXPECT_EQ(actual, expected);
}

// A view's binding to any setting is evaluated again when that setting's
// change signal fires, and only then.
TEST_F(SettingsTest, QmlBindingsOfEverySettingFollowItsSignal) {
  Prefs prefs;
  const QMetaObject &mo = Prefs::staticMetaObject;
  QString bindings;
  for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
    const QString name = QString::fromLatin1(mo.property(i).name());
    // One arg() call fills every %1, so "density" becomes: property var v_density: note("density",
    // prefs.density). Reading the property inside the binding is what makes QML listen to its
    // signal.
    bindings += QStringLiteral("  property var v_%1: note(\"%1\", prefs.%1)\n").arg(name);
  }
  QQmlEngine engine;
  engine.rootContext()->setContextProperty("prefs", &prefs);
  QQmlComponent component(&engine);
  // note() changes the evaluations object in place, which emits no change signal for the property
  // holding it; assigning a new object instead would make the bindings that read it run again and
  // spoil the counts.
  component.setData((QStringLiteral("import QtQml\nQtObject {\n"
                                    "  property var evaluations: ({})\n"
                                    "  function note(name, value) {\n"
                                    "    evaluations[name] = (evaluations[name] || 0) + 1\n"
                                    "    return value\n"
                                    "  }\n"
                                    "  function count(name) { return evaluations[name] || 0 }\n"
                                    "  function known(name) { return name in prefs }\n") +
                     bindings + "}\n")
                        .toUtf8(),
                    QUrl("qrc:/every-setting-test.qml"));
  std::unique_ptr<QObject> view(component.create());
  ASSERT_TRUE(view) << component.errorString().toStdString();

  auto call = [&](const char *function, const QString &name) {
    QVariant result;
    EXPECT_TRUE(QMetaObject::invokeMethod(view.get(), function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, name)));
    return result;
  };
  // Shows that known() can answer false, without which the true answers below would prove nothing.
  EXPECT_FALSE(call("known", "noSuchSetting").toBool());
  for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
    const QMetaProperty p = mo.property(i);
    const QString name = QString::fromLatin1(p.name());
    SCOPED_TRACE(p.name());
    EXPECT_TRUE(call("known", name).toBool()) << "QML sees the property";
    EXPECT_EQ(call("count", name).toInt(), 1);
    // The signal is fired without changing the value, so the count going from 1 to 2 depends on
    // the signal alone.
    ASSERT_TRUE(p.notifySignal().invoke(&prefs, Qt::DirectConnection));
    EXPECT_EQ(call("count", name).toInt(), 2) << "the binding follows the signal";
  }
  // Each signal reached its own binding alone.
  for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
    // A second pass is needed because the first sees only part of this: a later signal that also
    // reached an earlier binding would raise a count that had already been checked.
    SCOPED_TRACE(mo.property(i).name());
    EXPECT_EQ(call("count", QString::fromLatin1(mo.property(i).name())).toInt(), 2);
  }
}
