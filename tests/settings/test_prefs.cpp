/*
 * Checks the Prefs settings object against its store: which defaults it gives, in what form it
 * writes, and what it makes of values left by other writers. Most tests put a value in through a
 * setter, the property system, writeRaw or the settings file itself, then read it back through a
 * new Prefs or a reload, since an existing object does not notice raw writes by itself.
 * Table-driven tests compare values as text from describe(), so one loop can cover booleans,
 * numbers, enumerations, lists and maps. Signal spies and hook counters separate two rules:
 * observers hear only of changes, while writes and side effects also happen when an equal value is
 * assigned. Tests that loop over several stored values call clearSettings() before each one, so
 * that no key is left over from the last.
 */
#include "settings/prefs.h"
#include "settings/service_hooks.h"
#include "support/settings_fixture.h"
#include "support/test_env.h"
#include "ui/theme/theme.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QStandardPaths>

#include <cmath>
#include <limits>

using namespace quirn;
using quirn::test::SettingsTest;

namespace {

// Looks the setting up by name at run time. A name that is no property gives an invalid variant,
// which describe() prints as "<absent>", the same as an unset colour.
QVariant prop(const Prefs &p, const char *name) { return p.property(name); }

// An unknown name gives index -1 and so an invalid QMetaProperty whose write() returns false. The
// tables assert on that result, whereas QObject::setProperty would quietly add a dynamic property
// under the wrong name.
QMetaProperty metaProperty(const char *name) {
  const QMetaObject &mo = Prefs::staticMetaObject;
  return mo.property(mo.indexOfProperty(name));
}

// One setting's value in a comparable form; enumerations by raw value.
QString describe(const QVariant &v) {
  // Must match enumValue(), which prints the same integer for the expected side. It comes first so
  // that an enumeration never reaches toString() at the end, which could give a name in place of
  // the number.
  if (v.metaType().flags() & QMetaType::IsEnumeration) return QString::number(v.toInt());
  if (v.metaType() == QMetaType::fromType<StringMap>()) {
    QStringList parts;
    const StringMap m = v.value<StringMap>();
    for (auto it = m.begin(); it != m.end(); ++it) parts << it.key() + "=" + it.value();
    // Braces keep an empty map, "{}", apart from an empty list, "[]", and from empty text. A map
    // with the one entry archive to y prints as "{archive=y}".
    return "{" + parts.join(",") + "}";
  }
  if (v.typeId() == QMetaType::QStringList) return "[" + v.toStringList().join(",") + "]";
  // Has to come before toString(), which gives an empty string for an invalid variant. An absent
  // colour would then look the same as a setting that holds empty text, such as aiModel.
  if (!v.isValid()) return "<absent>";
  return v.toString();
}

QString enumValue(auto e) { return QString::number(int(e)); }

} // namespace

// A fresh domain gives every default of the table and writes nothing, also
// after every setting has been read.
TEST_F(SettingsTest, FreshDomainReadsDefaultsAndWritesNothing) {
  // The default of translateTo follows the machine the test runs on, so the expected value is
  // computed the same way. A German system gives "de"; the C locale names no language and gives
  // "en".
  const QString localeCode = [] {
    const QLocale l = QLocale::system();
    if (l.language() == QLocale::C || l.language() == QLocale::AnyLanguage) return QStringLiteral("en");
    return QLocale::languageToCode(l.language());
  }();
  const struct {
    const char *name;
    QString expected;
  } cases[] = {
      {"onboarded", "false"},
      {"shortcutPreset", enumValue(ShortcutPreset::gmail)},
      {"customShortcuts", "{}"},
      {"smartInbox", "true"},
      {"density", enumValue(Density::standard)},
      {"appearance", enumValue(AppearanceMode::system)},
      {"accentHex", "#2B6EF2"},
      {"darkEmails", "true"},
      {"textScale", "1"},
      {"emailTextScale", "1"},
      {"undoSendSeconds", "10"},
      {"newMailSound", "Quirn"},
      {"notifications", "true"},
      {"notifyOnlyImportant", "true"},
      {"notchEnabled", "true"},
      {"copyLoginCodes", "true"},
      {"quietWhileSharing", "true"},
      {"menuBarEnabled", "true"},
      {"dockBadge", "true"},
      {"blockTrackers", "true"},
      {"trustedImageSenders", "[]"},
      {"swipeLeft", enumValue(SwipeAction::archive)},
      {"swipeRight", enumValue(SwipeAction::read)},
      {"chatView", "false"},
      {"aiProvider", enumValue(AIProvider::openai)},
      {"aiModel", ""},
      {"aiBaseURL", ""},
      {"writingInstructions", ""},
      {"suggestReplies", "true"},
      {"mcpAllowActions", "false"},
      {"reminderDays", "3"},
      {"hiddenMailboxes", "[]"},
      {"sidebarOrder", "[]"},
      {"colorTheme", "system"},
      {"customRailHex", "<absent>"},
      {"customCanvasHex", "<absent>"},
      {"customUnreadHex", "<absent>"},
      {"contactPhotos", "true"},
      {"liveSync", "true"},
      {"layout", enumValue(MailLayout::panels)},
      {"translateTo", localeCode},
      {"appIcon", "classic"},
      {"briefEnabled", "true"},
      {"briefHour", "8"},
      {"lastBrief", "0"},
      {"rsvpAnswers", "{}"},
      {"iCloudBackup", "true"},
      {"autoCheckUpdates", "true"},
      {"updateLastChecked", "0"},
      {"updateSkippedVersion", ""},
      {"updateFeedURL", ""},
      {"backupFolder", QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)},
  };
  Prefs prefs;
  // EXPECT rather than ASSERT, so one wrong default does not hide the rows after it; the streamed
  // name tells which row failed.
  for (const auto &c : cases) EXPECT_EQ(describe(prop(prefs, c.name)), c.expected) << c.name;

  // Templates are checked apart from the table because the built-in one gets a new id each time.
  // Only the id's presence can be tested, not its value.
  const QList<MailTemplate> templates = prefs.templates();
  ASSERT_EQ(templates.size(), 1);
  EXPECT_EQ(templates[0].name, "Thanks");
  EXPECT_TRUE(templates[0].subject.isEmpty());
  // Counts UTF-8 bytes, not characters, so a character outside ASCII adds more than one to the
  // total.
  EXPECT_EQ(templates[0].body.toUtf8().size(), 96);
  EXPECT_FALSE(templates[0].id.isNull());

  // Every property of the object is a stored setting: the table covers them all.
  const QMetaObject &mo = Prefs::staticMetaObject;
  // Subtracting propertyOffset() leaves out properties inherited from the base class, such as
  // objectName. The extra one is templates, tested above without a row. A new property therefore
  // fails here until it gets a row of its own.
  EXPECT_EQ(mo.propertyCount() - mo.propertyOffset(), int(std::size(cases)) + 1);

  EXPECT_FALSE(QFileInfo::exists(settingsFile()));
  // QSettings objects for the same file share their unsaved changes within a process, so this also
  // sees a value that was set but has not yet reached the disk.
  EXPECT_TRUE(QSettings("Quirn", "Quirn").allKeys().isEmpty());
}

// Both lists are sorted, so order is free, but a key too many, too few or doubled fails. Having a
// default does not mean being registered: density, onboarded and colorTheme have defaults in the
// test above and are not listed here.
TEST_F(SettingsTest, RegistersExactlyTheDocumentedKeys) {
  QStringList keys = Prefs::registeredDefaults().keys();
  keys.sort();
  QStringList expected = {"smartInbox",     "darkEmails",        "textScale",      "emailTextScale",
                          "undoSendSeconds", "newMailSound",     "notifications",  "notifyOnlyImportant",
                          "notchEnabled",   "copyLoginCodes",    "quietWhileSharing", "menuBarEnabled",
                          "dockBadge",      "blockTrackers",     "suggestReplies", "briefEnabled",
                          "contactPhotos",  "liveSync",          "briefHour",      "iCloudBackup",
                          "appIcon",        "reminderDays",      "accentHex",      "autoCheckUpdates"};
  expected.sort();
  EXPECT_EQ(keys, expected);
}

// Each storage form survives a restart: a second object reads what the first wrote.
TEST_F(SettingsTest, AssignedValuesSurviveARestart) {
  // Apart from translateTo, whose default follows the system language, each value differs from its
  // default, so a lost write would show. Several texts hold characters that need care in a
  // settings file: outer spaces, a line break, a semicolon, quotes, and a comma inside a list
  // element.
  const struct {
    const char *name;
    QVariant value;
  } cases[] = {
      {"onboarded", true},
      {"shortcutPreset", QVariant::fromValue(ShortcutPreset::appleMail)},
      {"customShortcuts", QVariant::fromValue(StringMap{{"archive", "y"}, {"trash", ""}})},
      {"smartInbox", false},
      {"density", QVariant::fromValue(Density::roomy)},
      {"appearance", QVariant::fromValue(AppearanceMode::dark)},
      {"accentHex", "#16A06B"},
      {"textScale", 1.25},
      {"emailTextScale", 0.9},
      {"undoSendSeconds", qint64(30)},
      {"newMailSound", "None"},
      {"trustedImageSenders", QStringList{"a@example.com"}},
      {"hiddenMailboxes", QStringList{"flagged", "snoozed"}},
      {"sidebarOrder", QStringList{"inbox", "a, b", "c\"d"}},
      {"swipeLeft", QVariant::fromValue(SwipeAction::none)},
      {"swipeRight", QVariant::fromValue(SwipeAction::snooze)},
      {"aiProvider", QVariant::fromValue(AIProvider::lmstudio)},
      {"aiModel", " model "},
      {"writingInstructions", "Short.\nFriendly; no \"fluff\"."},
      {"reminderDays", qint64(7)},
      {"colorTheme", "midnight"},
      {"customRailHex", "#101010"},
      {"layout", QVariant::fromValue(MailLayout::today)},
      {"translateTo", "de"},
      {"appIcon", "neon"},
      {"briefHour", qint64(19)},
      {"lastBrief", 1.8e9 + 0.5},
      {"rsvpAnswers", QVariant::fromValue(StringMap{{"ev-1@example.org", "DECLINED"}, {"b", "ACCEPTED"}})},
      {"iCloudBackup", false},
      {"mcpAllowActions", true},
      {"autoCheckUpdates", false},
      {"updateLastChecked", 1.7e9 + 0.25},
      {"updateSkippedVersion", "1.3"},
      {"updateFeedURL", "https://updates.example.org/version.json"},
      {"backupFolder", "/srv/sync/Backups"},
  };
  {
    // The inner scope destroys the writing object before the reading one is made, as a restart
    // would.
    Prefs prefs;
    // The value is converted to the property's type and passed on to its setter. A failed write
    // stops the test here, before it could be mistaken for a storage fault below.
    for (const auto &c : cases) ASSERT_TRUE(metaProperty(c.name).write(&prefs, c.value)) << c.name;
  }
  Prefs again;
  for (const auto &c : cases) {
    EXPECT_EQ(describe(prop(again, c.name)), describe(c.value)) << c.name;
  }

  // The first template has a line break and a character outside ASCII in its body; the second has
  // an empty subject and body, which must be kept and not taken as missing fields.
  QList<MailTemplate> list = {{QUuid::createUuid(), "Decline", "Re: your offer", "No, thank you.\n\u2014 me"},
                              {QUuid::createUuid(), "Empty", "", ""}};
  again.setTemplates(list);
  // The object that wrote the list is still alive here, so the value must be readable by others as
  // soon as the setter returns, not only after destruction.
  EXPECT_EQ(Prefs().templates(), list);
}

// These forms are fixed by what the reader accepts. The next test shows density refused without
// its JSON quotes and layout refused with them, so changing a form here would turn values already
// stored into defaults.
TEST_F(SettingsTest, StorageFormsOnDisk) {
  Prefs prefs;
  prefs.setDensity(Density::roomy);
  prefs.setLayout(MailLayout::wide);
  prefs.setCustomShortcuts({{"archive", "y"}});
  // An enumeration is its raw value as a JSON string, with the quotes.
  EXPECT_EQ(readRaw("density").toByteArray(), QByteArray("\"roomy\""));
  // The layout alone is stored as plain text.
  EXPECT_EQ(readRaw("layout").toString(), "wide");
  EXPECT_EQ(readRaw("customShortcuts").toByteArray(), QByteArray("{\"archive\":\"y\"}"));
}

// Values that other writers stored in a form the setting cannot read give the
// default; none crashes or gives a zero text scale.
TEST_F(SettingsTest, UnreadableStoredValuesReadAsDefault) {
  // Rows show how strict reading is. "2.5" is not rounded to whole seconds, enumeration names are
  // case-sensitive, and one bad entry discards a whole map: with trash set to 1, the good archive
  // entry goes too. A text scale of 0 or below gives 1, not the lower bound of 0.5.
  const struct {
    const char *key;
    // The variant's type is part of the case, not only its text: accentHex refuses a colour stored
    // as bytes, while density needs its quoted name as bytes.
    QVariant stored;
    const char *property;
    QString expected;
  } cases[] = {
      {"smartInbox", "maybe", "smartInbox", "true"},
      {"chatView", QByteArray("yes"), "chatView", "false"},
      {"undoSendSeconds", "ten", "undoSendSeconds", "10"},
      {"undoSendSeconds", "2.5", "undoSendSeconds", "10"},
      {"reminderDays", QStringList{"1", "2"}, "reminderDays", "3"},
      {"textScale", "big", "textScale", "1"},
      {"textScale", 0.0, "textScale", "1"},
      {"textScale", -2.0, "textScale", "1"},
      {"textScale", "nan", "textScale", "1"},
      {"textScale", "inf", "textScale", "1"},
      {"emailTextScale", 0, "emailTextScale", "1"},
      {"density", QByteArray("\"large\""), "density", enumValue(Density::standard)},
      {"density", QByteArray("\"Roomy\""), "density", enumValue(Density::standard)},
      {"density", "roomy", "density", enumValue(Density::standard)}, // text, not JSON data
      {"density", QByteArray("roomy"), "density", enumValue(Density::standard)},
      {"density", QByteArray("[\"roomy\"]"), "density", enumValue(Density::standard)},
      {"shortcutPreset", QByteArray("\"gmail\", \"superhuman\""), "shortcutPreset", enumValue(ShortcutPreset::gmail)},
      {"layout", "Wide", "layout", enumValue(MailLayout::panels)},
      {"layout", QByteArray("\"wide\""), "layout", enumValue(MailLayout::panels)},
      {"customShortcuts", QByteArray("{\"archive\":\"y\",\"trash\":1}"), "customShortcuts", "{}"},
      {"customShortcuts", QByteArray("[\"archive\"]"), "customShortcuts", "{}"},
      {"rsvpAnswers", QByteArray("{\"ev-1\":1}"), "rsvpAnswers", "{}"},
      {"rsvpAnswers", "ACCEPTED", "rsvpAnswers", "{}"},
      {"lastBrief", "yesterday", "lastBrief", "0"},
      {"accentHex", QByteArray("#000000"), "accentHex", "#2B6EF2"},
      {"colorTheme", QStringList{"a", "b"}, "colorTheme", "system"},
      {"trustedImageSenders", QByteArray("x"), "trustedImageSenders", "[]"},
  };
  for (const auto &c : cases) {
    clearSettings();
    // The raw value has to be in place before the object is created, because settings are read
    // then.
    writeRaw(c.key, c.stored);
    Prefs prefs;
    EXPECT_EQ(describe(prop(prefs, c.property)), c.expected) << c.key << " = " << describe(c.stored).toStdString();
  }
}

// Numbers outside a setting's range, stored by another writer or assigned,
// are taken at the nearest bound; the key then holds that bound too once the
// setting is assigned. Values inside stay as they are.
TEST_F(SettingsTest, NumbersOutsideTheirRangeAreClamped) {
  // The rows cover both sides of each bound: 0 to 300 seconds, 1 to 365 days, hours 0 to 23 and
  // scales 0.5 to 3. The shifted values guard against narrowing: 1 shifted left by 40 has only
  // zeros in its low 32 bits, so cutting it to an int would give 0 seconds instead of 300.
  const struct {
    const char *key;
    QVariant value;
    QString expected;
  } cases[] = {
      {"undoSendSeconds", qint64(1) << 40, "300"},  // no valid send time otherwise
      {"undoSendSeconds", "9000000000000000000", "300"},
      {"undoSendSeconds", 301, "300"},
      {"undoSendSeconds", 300, "300"},
      {"undoSendSeconds", 0, "0"},
      {"undoSendSeconds", -5, "0"},
      {"reminderDays", -3, "1"},
      {"reminderDays", 0, "1"},
      {"reminderDays", 1, "1"},
      {"reminderDays", 365, "365"},
      {"reminderDays", qint64(1) << 50, "365"},
      {"briefHour", 99, "23"},
      {"briefHour", 24, "23"},
      {"briefHour", 23, "23"},
      {"briefHour", 0, "0"},
      {"briefHour", -1, "0"},
      {"textScale", 1e300, "3"},
      {"textScale", 0.01, "0.5"},
      {"textScale", 1.35, "1.35"},
      {"emailTextScale", 40.0, "3"},
      {"emailTextScale", 0.2, "0.5"},
  };
  // Each row runs twice, once as a value found in the store and once as an assigned one, since
  // clamping is needed on both paths.
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + describe(c.value).toStdString());
    clearSettings();
    writeRaw(c.key, c.value);
    Prefs stored;
    EXPECT_EQ(describe(prop(stored, c.key)), c.expected) << "read";
    // Removes the raw value so that the second pass starts from the default and the key checked
    // below can only come from the setter.
    clearSettings();
    Prefs assigned;
    ASSERT_TRUE(metaProperty(c.key).write(&assigned, c.value));
    EXPECT_EQ(describe(prop(assigned, c.key)), c.expected) << "assigned";
    // Reads the key itself, which proves that the setter stored the bound and not the original
    // number. Assigning 301 seconds must leave 300 in the store.
    EXPECT_EQ(describe(readRaw(c.key)), c.expected) << "written";
    // Wrapped in QByteArray to compare the characters; comparing two const char pointers would
    // compare addresses. Only textScale is passed on to the theme.
    if (QByteArray(c.key) == "textScale") {
      EXPECT_EQ(QString::number(Theme::textScale()), c.expected) << "theme";
    }
  }
  // The theme's scale is read through a static call, apart from any Prefs object, so it is set
  // back to 1.0 for whatever runs after this test.
  Prefs().setTextScale(1.0);
}

TEST_F(SettingsTest, TemplatesWithOneBadElementGiveTheBuiltInList) {
  // The first element is complete and the second lacks its subject. The list is taken whole or not
  // at all, so template "A" is dropped as well and the built-in "Thanks" comes back.
  writeRaw("templates", QByteArray(R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"A","subject":"","body":"b"},)"
                                   R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FE","name":"B","body":"no subject"}])"));
  Prefs prefs;
  ASSERT_EQ(prefs.templates().size(), 1);
  EXPECT_EQ(prefs.templates()[0].name, "Thanks");

  clearSettings();
  // What is tolerated: an unknown key, any order of keys and an id in lower case. QUuid compares
  // by value, so the upper-case id below is equal.
  writeRaw("templates", QByteArray(R"([{"body":"b","extra":1,"subject":"s","name":"A","id":"6f9619ff-8b86-d011-b42d-00c04fc964ff"}])"));
  Prefs other;
  ASSERT_EQ(other.templates().size(), 1);
  EXPECT_EQ(other.templates()[0].name, "A");
  EXPECT_EQ(other.templates()[0].id, QUuid("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
}

TEST_F(SettingsTest, TextScaleAssignmentNeverGoesToZero) {
  Prefs prefs;
  for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    // Sets a valid scale other than 1 first, so that falling back to 1.0 can be told apart from
    // ignoring the bad value and keeping the old one.
    prefs.setTextScale(1.5);
    prefs.setTextScale(bad);
    // Infinity gives 1.0 too, not the upper bound of 3 that a huge but finite number such as 1e300
    // is clamped to.
    EXPECT_EQ(prefs.textScale(), 1.0);
    EXPECT_EQ(Theme::textScale(), 1.0);
    prefs.setEmailTextScale(bad);
    EXPECT_EQ(prefs.emailTextScale(), 1.0);
  }
  prefs.setTextScale(1.3);
  EXPECT_EQ(Theme::textScale(), 1.3);
  EXPECT_EQ(Prefs().textScale(), 1.3);
}

// An unchanged value is written again but tells no observer; a new one tells
// its own observers once.
TEST_F(SettingsTest, AssigningTellsObserversOnlyOfChanges) {
  Prefs prefs;
  QSignalSpy density(&prefs, &Prefs::densityChanged);
  QSignalSpy accent(&prefs, &Prefs::accentHexChanged);
  QSignalSpy senders(&prefs, &Prefs::trustedImageSendersChanged);

  // Standard is already the default, so this assignment changes nothing and no signal may follow.
  prefs.setDensity(Density::standard);
  EXPECT_EQ(density.count(), 0);
  EXPECT_TRUE(hasRaw("density")) << "the unchanged value is still written";

  prefs.setDensity(Density::compact);
  EXPECT_EQ(density.count(), 1);
  // Each setting has its own signal; a change of density must not wake observers of the accent
  // colour.
  EXPECT_EQ(accent.count(), 0);

  prefs.setTrustedImageSenders({"a@example.com"});
  // Lists are compared by content, so a second, equal list is no change. The count goes to 1 for
  // the first address, stays there, and reaches 2 when another is added.
  prefs.setTrustedImageSenders({"a@example.com"});
  EXPECT_EQ(senders.count(), 1);
  prefs.setTrustedImageSenders({"a@example.com", "b@example.com"});
  EXPECT_EQ(senders.count(), 2);
}

TEST_F(SettingsTest, AbsentCustomColourRemovesItsKey) {
  Prefs prefs;
  prefs.setCustomRailHex(QString("#112233"));
  EXPECT_TRUE(hasRaw("customRailHex"));
  QSignalSpy spy(&prefs, &Prefs::customRailHexChanged);
  // An absent colour is stored as no key at all, not as empty text, so a new object finds nothing
  // to read and again reports no value.
  prefs.setCustomRailHex(std::nullopt);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_FALSE(hasRaw("customRailHex"));
  EXPECT_FALSE(Prefs().customRailHex().has_value());

  // The QML form: a null variant is absent, a text is a colour.
  prefs.setProperty("customCanvasHex", QString("#445566"));
  EXPECT_EQ(prefs.customCanvasHex(), QString("#445566"));
  prefs.setProperty("customCanvasHex", QVariant());
  EXPECT_FALSE(prefs.customCanvasHex().has_value());
}

TEST_F(SettingsTest, AssignmentEffectsRunEveryTime) {
  int statusBar = 0, backups = 0;
  // The hooks are set before the object is created, so an effect run during creation would be
  // counted. They refer to local counters and must not be called after this test returns.
  ServiceHooks::setStatusBarApplyPreference([&] { ++statusBar; });
  ServiceHooks::setCloudBackup([&] { ++backups; });
  Prefs prefs;
  EXPECT_EQ(statusBar, 0) << "creation runs no effect";
  EXPECT_EQ(backups, 0);

  prefs.setMenuBarEnabled(true); // unchanged
  prefs.setMenuBarEnabled(false);
  // One call for the assignment that changed nothing and one for the real change; observers would
  // have been told only of the second.
  EXPECT_EQ(statusBar, 2);

  // A backup runs only when true is assigned, whatever the value was before. The sequence true,
  // false, true therefore counts 1, 1, 2.
  prefs.setICloudBackup(true); // already true: still backs up
  EXPECT_EQ(backups, 1);
  prefs.setICloudBackup(false);
  EXPECT_EQ(backups, 1);
  prefs.setICloudBackup(true);
  EXPECT_EQ(backups, 2);

  // The app icon is applied on every assignment, also the same id again.
  prefs.setAppIcon("mint");
  EXPECT_FALSE(QGuiApplication::windowIcon().isNull());
  // Clears the window icon so that the next check can only pass if the setter applied it again;
  // otherwise the icon from the first assignment would still be there.
  QGuiApplication::setWindowIcon(QIcon());
  prefs.setAppIcon("mint");
  EXPECT_FALSE(QGuiApplication::windowIcon().isNull());
  QGuiApplication::setWindowIcon(QIcon());
  prefs.setAppIcon("classic");
  EXPECT_FALSE(QGuiApplication::windowIcon().isNull());
}

TEST_F(SettingsTest, ReloadWithNothingChangedAssignsAndWritesNothing) {
  {
    // Gives the store a file with a value that is not the default, so that the reload has
    // something to read and the bytes below something to hold.
    Prefs seed;
    seed.setDensity(Density::roomy);
  }
  const QByteArray before = [&] {
    QFile f(settingsFile());
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  Prefs prefs;
  int statusBar = 0;
  ServiceHooks::setStatusBarApplyPreference([&] { ++statusBar; });
  QSignalSpy density(&prefs, &Prefs::densityChanged);
  QSignalSpy icon(&prefs, &Prefs::appIconChanged);
  QSignalSpy templates(&prefs, &Prefs::templatesChanged);
  // Setters write their key even for an equal value, so the reload has to compare before it
  // assigns. Calling each setter blindly could add keys that the seed never set, and the byte
  // comparison below would fail.
  prefs.reloadFromDefaults();
  EXPECT_EQ(density.count(), 0);
  EXPECT_EQ(icon.count(), 0);
  EXPECT_EQ(templates.count(), 0) << "the built-in templates get a new id each time but count as unchanged";
  QFile f(settingsFile());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  EXPECT_EQ(statusBar, 0);
}

// A restored backup writes keys behind the object's back; the reload takes the
// settings it covers and leaves the others for the next start.
TEST_F(SettingsTest, ReloadPicksUpAnotherWritersChanges) {
  // Created before the raw writes, so it still holds the defaults and only the reload can bring
  // the new values in.
  Prefs prefs;
  QSignalSpy theme(&prefs, &Prefs::colorThemeChanged);
  QSignalSpy menuBar(&prefs, &Prefs::menuBarEnabledChanged);
  writeRaw("colorTheme", "sand");
  writeRaw("menuBarEnabled", false);
  writeRaw("customShortcuts", QByteArray("{\"archive\":\"y\"}"));
  // Raw writes must use the form the setting reads: enumerations and maps as JSON bytes, the theme
  // name as plain text.
  writeRaw("swipeLeft", QByteArray("\"star\""));
  prefs.reloadFromDefaults();
  EXPECT_EQ(prefs.colorTheme(), "sand");
  EXPECT_EQ(theme.count(), 1);
  EXPECT_EQ(prefs.customShortcuts(), (StringMap{{"archive", "y"}}));
  EXPECT_EQ(prefs.swipeLeft(), SwipeAction::star);
  // The store now says false while the object still says true. The two differ until a new object
  // is created, as the last check shows.
  EXPECT_TRUE(prefs.menuBarEnabled()) << "not among the reloaded settings";
  EXPECT_EQ(menuBar.count(), 0);
  EXPECT_FALSE(Prefs().menuBarEnabled()) << "read at the next start";
}

// A writer in another process: the file changes on disk, and the reload (and a
// new object) read it.
TEST_F(SettingsTest, ReloadReadsChangesWrittenToTheFile) {
  Prefs prefs;
  // The setter must bring its value to the file at once, since the text is read back while the
  // object is still alive.
  prefs.setReminderDays(4);
  QFile f(settingsFile());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray text = f.readAll();
  f.close();
  // Depends on the exact text the setter wrote. If that line is not found, nothing is replaced and
  // the check for 12 fails. The second key goes right after it and so lands in the same section;
  // its unquoted list is split at the comma, and the space after the comma is dropped.
  text.replace("reminderDays=4", "reminderDays=12\nsidebarOrder=inbox, sent");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
  f.close();
  // Make the change visible even where file times are coarse.
  f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
  prefs.reloadFromDefaults();
  EXPECT_EQ(prefs.reminderDays(), 12);
  EXPECT_EQ(prefs.sidebarOrder(), (QStringList{"inbox", "sent"}));
}

// Settings files as another writer (an older build, a hand edit) left them:
// every value of the wrong type reads as its default.
TEST_F(SettingsTest, SettingsFileWithWrongTypesReadsDefaults) {
  for (const char *fixture : {"wrong-types.conf", "text-scale-nan.conf"}) {
    clearSettings();
    // QFile::copy neither creates folders nor replaces an existing file, so the settings are
    // cleared and the folder made before it runs.
    QDir().mkpath(QFileInfo(settingsFile()).path());
    ASSERT_TRUE(QFile::copy(quirn::test::sourceDir() + "/tests/fixtures/settings/" + fixture, settingsFile()));
    // The copy takes over the fixture's permissions, which may be read-only, so the owner is given
    // write access to the settings file.
    QFile::setPermissions(settingsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Prefs prefs;
    // Sand is the one value here that is not a default. Without this check, a file that was never
    // read would pass all the others.
    EXPECT_EQ(prefs.colorTheme(), "sand") << fixture << ": the file was read";
    EXPECT_EQ(prefs.accentHex(), "#2B6EF2") << fixture;
    EXPECT_EQ(prefs.appearance(), AppearanceMode::system);
    EXPECT_FALSE(prefs.chatView());
    EXPECT_TRUE(prefs.customShortcuts().isEmpty());
    EXPECT_EQ(prefs.density(), Density::standard);
    EXPECT_EQ(prefs.emailTextScale(), 1.0);
    EXPECT_EQ(prefs.layout(), MailLayout::panels);
    EXPECT_EQ(prefs.reminderDays(), 3);
    EXPECT_EQ(prefs.shortcutPreset(), ShortcutPreset::gmail);
    EXPECT_TRUE(prefs.smartInbox());
    EXPECT_EQ(prefs.swipeLeft(), SwipeAction::archive);
    // Stops the test if the list is empty, since the next line reads its first element.
    ASSERT_EQ(prefs.templates().size(), 1);
    EXPECT_EQ(prefs.templates()[0].name, "Thanks");
    EXPECT_EQ(prefs.textScale(), 1.0);
    EXPECT_TRUE(prefs.trustedImageSenders().isEmpty());
    EXPECT_EQ(prefs.undoSendSeconds(), 10);
    EXPECT_EQ(prefs.briefHour(), 8);
    EXPECT_TRUE(prefs.notifications());
  }
}
