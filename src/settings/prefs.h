#pragma once

#include "settings/settings_values.h"

#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <type_traits>

class QSettings;

namespace quirn {

using StringMap = QMap<QString, QString>;

// Every setting, declared once; properties, getters, setters, signals,
// defaults, loading and the reload all come from this table. A row:
//   type        the C++ type, as QML sees it (an orAbsent setting is a variant
//               in QML, null when absent)
//   name        the property and its getter; `<name>Changed` tells of changes
//   setter
//   key         the key it is stored under
//   default     when nothing readable is stored (an expression in prefs.cpp)
//   storage     native: the settings file's own value; json: JSON data;
//               rawText: an enumeration's raw value as plain text (the layout
//               has always been stored so); orAbsent: a text, or no key at all
//   registered  whether the default is one of registeredDefaults()
//   reload      reloaded: a restored backup's value is taken by
//               reloadFromDefaults(); kept: read at the next start
// The aiProvider default is the one for systems without an on-device model,
// as this platform has none. The reload takes the rows in table order. Clamps
// and assignment effects are the small hooks `bounded` and `assigned` in
// prefs.cpp.
#define QUIRN_SETTINGS(X)                                                                                                                                          \
  X(bool,                       onboarded,           setOnboarded,           "onboarded",           false,                       native,   unregistered, kept)     \
  X(quirn::ShortcutPreset,      shortcutPreset,      setShortcutPreset,      "shortcutPreset",      ShortcutPreset::gmail,       json,     unregistered, reloaded) \
  X(quirn::StringMap,           customShortcuts,     setCustomShortcuts,     "customShortcuts",     StringMap(),                 json,     unregistered, reloaded) \
  X(bool,                       smartInbox,          setSmartInbox,          "smartInbox",          true,                        native,   registered,   reloaded) \
  X(quirn::Density,             density,             setDensity,             "density",             Density::standard,           json,     unregistered, reloaded) \
  X(quirn::AppearanceMode,      appearance,          setAppearance,          "appearance",          AppearanceMode::system,      json,     unregistered, reloaded) \
  X(QString,                    accentHex,           setAccentHex,           "accentHex",           "#2B6EF2",                   native,   registered,   reloaded) \
  X(bool,                       darkEmails,          setDarkEmails,          "darkEmails",          true,                        native,   registered,   reloaded) \
  X(double,                     textScale,           setTextScale,           "textScale",           1.0,                         native,   registered,   kept)     \
  X(double,                     emailTextScale,      setEmailTextScale,      "emailTextScale",      1.0,                         native,   registered,   reloaded) \
  X(qint64,                     undoSendSeconds,     setUndoSendSeconds,     "undoSendSeconds",     10,                          native,   registered,   reloaded) \
  X(QString,                    newMailSound,        setNewMailSound,        "newMailSound",        "Quirn",                     native,   registered,   reloaded) \
  X(bool,                       notifications,       setNotifications,       "notifications",       true,                        native,   registered,   kept)     \
  X(bool,                       notifyOnlyImportant, setNotifyOnlyImportant, "notifyOnlyImportant", true,                        native,   registered,   reloaded) \
  X(bool,                       notchEnabled,        setNotchEnabled,        "notchEnabled",        true,                        native,   registered,   kept)     \
  X(bool,                       copyLoginCodes,      setCopyLoginCodes,      "copyLoginCodes",      true,                        native,   registered,   kept)     \
  X(bool,                       quietWhileSharing,   setQuietWhileSharing,   "quietWhileSharing",   true,                        native,   registered,   kept)     \
  X(bool,                       menuBarEnabled,      setMenuBarEnabled,      "menuBarEnabled",      true,                        native,   registered,   kept)     \
  X(bool,                       dockBadge,           setDockBadge,           "dockBadge",           true,                        native,   registered,   kept)     \
  X(bool,                       blockTrackers,       setBlockTrackers,       "blockTrackers",       true,                        native,   registered,   reloaded) \
  X(QStringList,                trustedImageSenders, setTrustedImageSenders, "trustedImageSenders", QStringList(),               native,   unregistered, reloaded) \
  X(quirn::SwipeAction,         swipeLeft,           setSwipeLeft,           "swipeLeft",           SwipeAction::archive,        json,     unregistered, reloaded) \
  X(quirn::SwipeAction,         swipeRight,          setSwipeRight,          "swipeRight",          SwipeAction::read,           json,     unregistered, reloaded) \
  X(bool,                       chatView,            setChatView,            "chatView",            false,                       native,   unregistered, kept)     \
  X(quirn::AIProvider,          aiProvider,          setAiProvider,          "aiProvider",          AIProvider::openai,          json,     unregistered, kept)     \
  X(QString,                    aiModel,             setAiModel,             "aiModel",             "",                          native,   unregistered, kept)     \
  X(QString,                    aiBaseURL,           setAiBaseURL,           "aiBaseURL",           "",                          native,   unregistered, kept)     \
  X(QString,                    writingInstructions, setWritingInstructions, "writingInstructions", "",                          native,   unregistered, reloaded) \
  X(bool,                       suggestReplies,      setSuggestReplies,      "suggestReplies",      true,                        native,   registered,   kept)     \
  X(QList<quirn::MailTemplate>, templates,           setTemplates,           "templates",           MailTemplate::builtInList(), json,     unregistered, reloaded) \
  X(bool,                       mcpAllowActions,     setMCPAllowActions,     "mcpAllowActions",     false,                       native,   unregistered, kept)     \
  X(qint64,                     reminderDays,        setReminderDays,        "reminderDays",        3,                           native,   registered,   reloaded) \
  X(QStringList,                sidebarOrder,        setSidebarOrder,        "sidebarOrder",        QStringList(),               native,   unregistered, reloaded) \
  X(QStringList,                hiddenMailboxes,     setHiddenMailboxes,     "hiddenMailboxes",     QStringList(),               native,   unregistered, reloaded) \
  X(QString,                    colorTheme,          setColorTheme,          "colorTheme",          "system",                    native,   unregistered, reloaded) \
  X(std::optional<QString>,     customRailHex,       setCustomRailHex,       "customRailHex",       std::nullopt,                orAbsent, unregistered, kept)     \
  X(std::optional<QString>,     customCanvasHex,     setCustomCanvasHex,     "customCanvasHex",     std::nullopt,                orAbsent, unregistered, kept)     \
  X(std::optional<QString>,     customUnreadHex,     setCustomUnreadHex,     "customUnreadHex",     std::nullopt,                orAbsent, unregistered, kept)     \
  X(bool,                       contactPhotos,       setContactPhotos,       "contactPhotos",       true,                        native,   registered,   kept)     \
  X(bool,                       liveSync,            setLiveSync,            "liveSync",            true,                        native,   registered,   kept)     \
  X(quirn::MailLayout,          layout,              setLayout,              "layout",              MailLayout::panels,          rawText,  unregistered, kept)     \
  X(QString,                    translateTo,         setTranslateTo,         "translateTo",         systemLanguageCode(),        native,   unregistered, kept)     \
  X(QString,                    appIcon,             setAppIcon,             "appIcon",             "classic",                   native,   registered,   reloaded) \
  X(bool,                       briefEnabled,        setBriefEnabled,        "briefEnabled",        true,                        native,   registered,   kept)     \
  X(qint64,                     briefHour,           setBriefHour,           "briefHour",           8,                           native,   registered,   kept)     \
  X(double,                     lastBrief,           setLastBrief,           "lastBrief",           0.0,                         native,   unregistered, kept)     \
  X(quirn::StringMap,           rsvpAnswers,         setRSVPAnswers,         "rsvpAnswers",         StringMap(),                 json,     unregistered, kept)     \
  X(bool,                       iCloudBackup,        setICloudBackup,        "iCloudBackup",        true,                        native,   registered,   kept)     \
  X(bool,                       autoCheckUpdates,    setAutoCheckUpdates,    "autoCheckUpdates",    true,                        native,   registered,   kept)     \
  X(double,                     updateLastChecked,   setUpdateLastChecked,   "updateLastChecked",   0.0,                         native,   unregistered, kept)     \
  X(QString,                    updateSkippedVersion, setUpdateSkippedVersion, "updateSkippedVersion", "",                     native,   unregistered, kept)     \
  X(QString,                    updateFeedURL,       setUpdateFeedURL,       "updateFeedURL",       "",                          native,   unregistered, kept)     \
  X(QString,                    backupFolder,        setBackupFolder,        "backupFolder",        defaultBackupFolder(),       native,   unregistered, kept)

// A setter takes numbers and enumerations by value, the rest by reference.
template <typename T> using SettingArg = std::conditional_t<std::is_scalar_v<T>, T, const T &>;

// The user's settings, held in memory and written under their own key the
// moment they are assigned. GUI thread only.
//
// Assigning a value equal to the held one still rewrites the key but tells no
// observer. textScale, menuBarEnabled, appIcon and iCloudBackup have effects
// that run after every assignment, also an unchanged one. A scale that is not
// a positive finite number is taken as 1.0: a zero or negative factor would
// make every font vanish. Scales are kept within 0.5 to 3; undoSendSeconds
// within 0 to 300, reminderDays 1 to 365 and briefHour 0 to 23, when read and
// when assigned.
class Prefs : public QObject {
  Q_OBJECT
#define QUIRN_SETTING_PROPERTY(Type, name, setter, key, fallback, storage, registered, reload)                     \
  QUIRN_SETTING_PROPERTY_##storage(Type, name, setter)
#define QUIRN_SETTING_PROPERTY_native(Type, name, setter) Q_PROPERTY(Type name READ name WRITE setter NOTIFY name##Changed)
#define QUIRN_SETTING_PROPERTY_json QUIRN_SETTING_PROPERTY_native
#define QUIRN_SETTING_PROPERTY_rawText QUIRN_SETTING_PROPERTY_native
#define QUIRN_SETTING_PROPERTY_orAbsent(Type, name, setter)                                                          \
  Q_PROPERTY(QVariant name READ name##Variant WRITE setter##Variant NOTIFY name##Changed)
  QUIRN_SETTINGS(QUIRN_SETTING_PROPERTY)
#undef QUIRN_SETTING_PROPERTY
#undef QUIRN_SETTING_PROPERTY_native
#undef QUIRN_SETTING_PROPERTY_json
#undef QUIRN_SETTING_PROPERTY_rawText
#undef QUIRN_SETTING_PROPERTY_orAbsent

public:
  // Reads every setting; writes nothing and runs no assignment effect.
  explicit Prefs(QObject *parent = nullptr);
  ~Prefs() override;

  // The one instance of the application, created on first use.
  static Prefs &shared();

  // Every key that has a registered default, with its value.
  static const QVariantMap &registeredDefaults();

  // Getters and setters; an orAbsent setting also has a variant pair for QML.
#define QUIRN_SETTING_ACCESSORS(Type, name, setter, key, fallback, storage, registered, reload)                    \
  Type name() const { return name##_; }                                                                            \
  void setter(SettingArg<Type> v);                                                                                 \
  QUIRN_SETTING_VARIANT_##storage(name, setter)
#define QUIRN_SETTING_VARIANT_native(name, setter)
#define QUIRN_SETTING_VARIANT_json(name, setter)
#define QUIRN_SETTING_VARIANT_rawText(name, setter)
#define QUIRN_SETTING_VARIANT_orAbsent(name, setter)                                                                 \
  QVariant name##Variant() const;                                                                                  \
  void setter##Variant(const QVariant &v);
  QUIRN_SETTINGS(QUIRN_SETTING_ACCESSORS)
#undef QUIRN_SETTING_ACCESSORS
#undef QUIRN_SETTING_VARIANT_native
#undef QUIRN_SETTING_VARIANT_json
#undef QUIRN_SETTING_VARIANT_rawText
#undef QUIRN_SETTING_VARIANT_orAbsent

  // Refreshes the settings a restored backup may change from the stored
  // values; the others keep their held values until the next start.
  Q_INVOKABLE void reloadFromDefaults();

  // Derived values.
  QString effectiveModel() const;
  QString effectiveBaseURL() const;

  // Storage of the JSON-valued settings. A loader gives `fallback` when the
  // key holds nothing that decodes as the expected type; a store writes
  // nothing when the value cannot be encoded.
  template <typename E> E loadJSONValue(const QString &key, E fallback) const;
  StringMap loadStringDictionary(const QString &key, const StringMap &fallback) const;
  QList<MailTemplate> loadTemplates(const QString &key, const QList<MailTemplate> &fallback) const;
  template <typename E> void storeJSONValue(const QString &key, E value);
  void storeStringDictionary(const QString &key, const StringMap &value);
  void storeTemplates(const QString &key, const QList<MailTemplate> &value);

signals:
#define QUIRN_SETTING_SIGNAL(Type, name, setter, key, fallback, storage, registered, reload) void name##Changed();
  QUIRN_SETTINGS(QUIRN_SETTING_SIGNAL)
#undef QUIRN_SETTING_SIGNAL

private:
  enum class Setting {
#define QUIRN_SETTING_ENUMERATOR(Type, name, setter, key, fallback, storage, registered, reload) name,
    QUIRN_SETTINGS(QUIRN_SETTING_ENUMERATOR)
#undef QUIRN_SETTING_ENUMERATOR
  };

  static QString systemLanguageCode();
  // The folder that holds Quirn/ for the settings backup: the data folder.
  static QString defaultBackupFolder();
  template <typename T> bool differs(const T &held, const T &value) const { return !(held == value); }
  // The stored value of `key` in the form `storage` gives, none when nothing
  // readable is stored; and the writing of one.
  template <typename T, typename Storage> std::optional<T> read(const QString &key, Storage) const;
  template <typename T, typename Storage> void write(const QString &key, Storage, const T &value);
  template <typename T, typename Storage>
  void assign(Setting setting, const char *key, T &field, T value, void (Prefs::*changed)(), Storage storage);
  // Runs the effect of an assignment, after its signal.
  void assigned(Setting setting);
  // Two values of a setting that differ yet mean the same.
  bool alike(Setting setting, const Prefs &other) const;
  void writeValue(const QString &key, const QVariant &value);
  void removeKey(const QString &key);

  std::unique_ptr<QSettings> d_;

#define QUIRN_SETTING_FIELD(Type, name, setter, key, fallback, storage, registered, reload) Type name##_{};
  QUIRN_SETTINGS(QUIRN_SETTING_FIELD)
#undef QUIRN_SETTING_FIELD
  bool templatesBuiltIn_ = false; // templates_ is the built-in list, nothing stored
};

} // namespace quirn

Q_DECLARE_METATYPE(quirn::MailTemplate)
