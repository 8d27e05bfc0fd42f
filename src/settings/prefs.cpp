#include "settings/prefs.h"

#include "settings/app_icons.h"
#include "settings/service_hooks.h"
#include "ui/theme/theme.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSettings>

#include <cmath>

namespace quirn {

namespace {

// Stored values come back from the native settings file as text (its format
// keeps no types), or typed when they were written by this process. A value
// that does not read as the wanted type counts as missing.

std::optional<bool> asBool(const QVariant &v) {
  switch (v.typeId()) {
  case QMetaType::Bool: return v.toBool();
  case QMetaType::Int:
  case QMetaType::LongLong:
  case QMetaType::UInt:
  case QMetaType::ULongLong: return v.toLongLong() != 0;
  case QMetaType::QString: {
    const QString s = v.toString();
    if (s == QLatin1String("true") || s == QLatin1String("1")) return true;
    if (s == QLatin1String("false") || s == QLatin1String("0")) return false;
    return std::nullopt;
  }
  default: return std::nullopt;
  }
}

std::optional<qint64> asInteger(const QVariant &v) {
  switch (v.typeId()) {
  case QMetaType::Int:
  case QMetaType::LongLong:
  case QMetaType::UInt: return v.toLongLong();
  case QMetaType::QString: {
    bool ok = false;
    const qint64 n = v.toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
  }
  default: return std::nullopt;
  }
}

std::optional<double> asDouble(const QVariant &v) {
  switch (v.typeId()) {
  case QMetaType::Double:
  case QMetaType::Float:
  case QMetaType::Int:
  case QMetaType::LongLong:
  case QMetaType::UInt: return v.toDouble();
  case QMetaType::QString: {
    bool ok = false;
    const double d = v.toString().toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
  }
  default: return std::nullopt;
  }
}

std::optional<QString> asText(const QVariant &v) {
  switch (v.typeId()) {
  case QMetaType::QString: return v.toString();
  case QMetaType::Int:
  case QMetaType::LongLong:
  case QMetaType::Double:
  case QMetaType::Bool: return v.toString();
  default: return std::nullopt;
  }
}

std::optional<QStringList> asTextList(const QVariant &v) {
  switch (v.typeId()) {
  case QMetaType::QStringList: return v.toStringList();
  // The settings file stores a one-element list as its element alone.
  case QMetaType::QString: return QStringList{v.toString()};
  case QMetaType::QVariantList: {
    QStringList out;
    for (const QVariant &e : v.toList()) {
      if (e.typeId() != QMetaType::QString) return std::nullopt;
      out << e.toString();
    }
    return out;
  }
  case QMetaType::UnknownType: return QStringList{}; // an empty list is stored as "invalid"
  default: return std::nullopt;
  }
}

bool positiveFinite(double v) { return std::isfinite(v) && v > 0; }

// JSON data may hold a bare value (an enumeration is a top-level string);
// Qt's document parser wants an array or object, so the value is read as the
// one element of an array around it.
std::optional<QJsonValue> decodeFragment(const QByteArray &data) {
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson("[" + data + "]", &err);
  if (err.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) return std::nullopt;
  return doc.array().at(0);
}

QByteArray encodeFragment(const QJsonValue &v) {
  QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
  return a.mid(1, a.size() - 2);
}

QString localeLanguageCode() {
  const QLocale locale = QLocale::system();
  if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) return {};
  return QLocale::languageToCode(locale.language());
}

} // namespace

const QVariantMap &Prefs::registeredDefaults() {
  static const QVariantMap map = {
      {"smartInbox", true},        {"darkEmails", true},          {"textScale", 1.0},
      {"emailTextScale", 1.0},     {"undoSendSeconds", 10},       {"newMailSound", "Quirn"},
      {"notifications", true},     {"notifyOnlyImportant", true}, {"notchEnabled", true},
      {"copyLoginCodes", true},    {"quietWhileSharing", true},   {"menuBarEnabled", true},
      {"dockBadge", true},         {"blockTrackers", true},       {"suggestReplies", true},
      {"briefEnabled", true},      {"contactPhotos", true},       {"liveSync", true},
      {"briefHour", 8},            {"iCloudBackup", true},        {"appIcon", "classic"},
      {"reminderDays", 3},         {"accentHex", "#2B6EF2"},
  };
  return map;
}

Prefs::Prefs(QObject *parent) : QObject(parent), d_(std::make_unique<QSettings>("Quirn", "Quirn")) {
  // Picks up what other writers stored since this process last looked.
  d_->sync();
  const QVariantMap &reg = registeredDefaults();
  auto stored = [&](const char *key) -> QVariant { return d_->contains(key) ? d_->value(key) : QVariant(); };
  auto has = [&](const char *key) { return d_->contains(key); };
  auto boolFor = [&](const char *key, bool missing) {
    if (has(key))
      if (auto b = asBool(stored(key))) return *b;
    return reg.contains(key) ? reg.value(key).toBool() : missing;
  };
  auto intFor = [&](const char *key, qint64 missing) {
    if (has(key))
      if (auto n = asInteger(stored(key))) return *n;
    return reg.contains(key) ? reg.value(key).toLongLong() : missing;
  };
  auto doubleFor = [&](const char *key, double missing) {
    if (has(key))
      if (auto d = asDouble(stored(key))) return *d;
    return reg.contains(key) ? reg.value(key).toDouble() : missing;
  };
  auto textFor = [&](const char *key, const QString &missing) {
    if (has(key))
      if (auto s = asText(stored(key))) return *s;
    return reg.contains(key) ? reg.value(key).toString() : missing;
  };
  auto listFor = [&](const char *key) {
    if (has(key))
      if (auto l = asTextList(stored(key))) return *l;
    return QStringList{};
  };
  auto optionalTextFor = [&](const char *key) -> std::optional<QString> {
    if (has(key)) return asText(stored(key));
    return std::nullopt;
  };
  // A scale that is not a positive finite number reads as its default, so no
  // stored value can give zero-size or negative fonts.
  auto scaleFor = [&](const char *key) {
    const double v = doubleFor(key, 1.0);
    return positiveFinite(v) ? v : 1.0;
  };

  onboarded_ = boolFor("onboarded", false);
  shortcutPreset_ = loadJSONValue("shortcutPreset", ShortcutPreset::gmail);
  customShortcuts_ = loadStringDictionary("customShortcuts", {});
  smartInbox_ = boolFor("smartInbox", false);
  density_ = loadJSONValue("density", Density::standard);
  appearance_ = loadJSONValue("appearance", AppearanceMode::system);
  accentHex_ = textFor("accentHex", "#2B6EF2");
  darkEmails_ = boolFor("darkEmails", false);
  textScale_ = scaleFor("textScale");
  emailTextScale_ = scaleFor("emailTextScale");
  undoSendSeconds_ = intFor("undoSendSeconds", 0);
  newMailSound_ = textFor("newMailSound", "Quirn");
  notifications_ = boolFor("notifications", false);
  notifyOnlyImportant_ = boolFor("notifyOnlyImportant", false);
  notchEnabled_ = boolFor("notchEnabled", false);
  copyLoginCodes_ = boolFor("copyLoginCodes", false);
  quietWhileSharing_ = boolFor("quietWhileSharing", false);
  menuBarEnabled_ = boolFor("menuBarEnabled", false);
  dockBadge_ = boolFor("dockBadge", false);
  blockTrackers_ = boolFor("blockTrackers", false);
  trustedImageSenders_ = listFor("trustedImageSenders");
  swipeLeft_ = loadJSONValue("swipeLeft", SwipeAction::archive);
  swipeRight_ = loadJSONValue("swipeRight", SwipeAction::read);
  chatView_ = boolFor("chatView", false);
  // The on-device language model does not exist on this platform, so the
  // default is the one for systems without it.
  aiProvider_ = loadJSONValue("aiProvider", AIProvider::openai);
  aiModel_ = textFor("aiModel", "");
  aiBaseURL_ = textFor("aiBaseURL", "");
  writingInstructions_ = textFor("writingInstructions", "");
  suggestReplies_ = boolFor("suggestReplies", false);
  {
    const QList<MailTemplate> builtIn = MailTemplate::builtInList();
    templates_ = loadTemplates("templates", builtIn);
    templatesBuiltIn_ = templates_ == builtIn;
  }
  mcpAllowActions_ = boolFor("mcpAllowActions", false);
  reminderDays_ = intFor("reminderDays", 0);
  hiddenMailboxes_ = listFor("hiddenMailboxes");
  sidebarOrder_ = listFor("sidebarOrder");
  colorTheme_ = textFor("colorTheme", "system");
  customRailHex_ = optionalTextFor("customRailHex");
  customCanvasHex_ = optionalTextFor("customCanvasHex");
  customUnreadHex_ = optionalTextFor("customUnreadHex");
  contactPhotos_ = boolFor("contactPhotos", false);
  liveSync_ = boolFor("liveSync", false);
  {
    const auto raw = has("layout") ? asText(stored("layout")) : std::nullopt;
    layout_ = raw ? SettingsValues::fromRaw<MailLayout>(*raw).value_or(MailLayout::panels) : MailLayout::panels;
  }
  {
    const QString code = localeLanguageCode();
    translateTo_ = textFor("translateTo", code.isEmpty() ? QStringLiteral("en") : code);
  }
  appIcon_ = textFor("appIcon", "classic");
  briefEnabled_ = boolFor("briefEnabled", false);
  briefHour_ = intFor("briefHour", 0);
  iCloudBackup_ = boolFor("iCloudBackup", false);
}

Prefs::~Prefs() = default;

Prefs &Prefs::shared() {
  static Prefs *instance = new Prefs; // lives for the whole run
  return *instance;
}

void Prefs::writeValue(const QString &key, const QVariant &value) {
  d_->setValue(key, value);
  d_->sync();
}

void Prefs::removeKey(const QString &key) {
  d_->remove(key);
  d_->sync();
}

// ---- JSON storage -------------------------------------------------------

template <typename E> E Prefs::loadJSONValue(const QString &key, E fallback) const {
  const QVariant v = d_->value(key);
  if (v.typeId() != QMetaType::QByteArray) return fallback;
  const auto json = decodeFragment(v.toByteArray());
  if (!json || !json->isString()) return fallback;
  return SettingsValues::fromRaw<E>(json->toString()).value_or(fallback);
}

template <typename E> void Prefs::storeJSONValue(const QString &key, E value) {
  writeValue(key, encodeFragment(SettingsValues::toRaw(value)));
}

#define QUIRN_JSON_ENUM(E)                                                                         \
  template E Prefs::loadJSONValue<E>(const QString &, E) const;                                     \
  template void Prefs::storeJSONValue<E>(const QString &, E);
QUIRN_JSON_ENUM(ShortcutPreset)
QUIRN_JSON_ENUM(Density)
QUIRN_JSON_ENUM(AppearanceMode)
QUIRN_JSON_ENUM(SwipeAction)
QUIRN_JSON_ENUM(AIProvider)
QUIRN_JSON_ENUM(MailLayout)
#undef QUIRN_JSON_ENUM

StringMap Prefs::loadStringDictionary(const QString &key, const StringMap &fallback) const {
  const QVariant v = d_->value(key);
  if (v.typeId() != QMetaType::QByteArray) return fallback;
  const auto json = decodeFragment(v.toByteArray());
  if (!json || !json->isObject()) return fallback;
  StringMap out;
  const QJsonObject o = json->toObject();
  for (auto it = o.begin(); it != o.end(); ++it) {
    if (!it.value().isString()) return fallback; // one bad member spoils the whole map
    out.insert(it.key(), it.value().toString());
  }
  return out;
}

void Prefs::storeStringDictionary(const QString &key, const StringMap &value) {
  QJsonObject o;
  for (auto it = value.begin(); it != value.end(); ++it) o.insert(it.key(), it.value());
  writeValue(key, encodeFragment(o));
}

QList<MailTemplate> Prefs::loadTemplates(const QString &key, const QList<MailTemplate> &fallback) const {
  const QVariant v = d_->value(key);
  if (v.typeId() != QMetaType::QByteArray) return fallback;
  const auto json = decodeFragment(v.toByteArray());
  if (!json || !json->isArray()) return fallback;
  QList<MailTemplate> out;
  for (const QJsonValue &e : json->toArray()) {
    const auto t = e.isObject() ? MailTemplate::fromJson(e.toObject()) : std::nullopt;
    if (!t) return fallback; // one element that does not decode gives the whole built-in list
    out << *t;
  }
  return out;
}

void Prefs::storeTemplates(const QString &key, const QList<MailTemplate> &value) {
  QJsonArray a;
  for (const MailTemplate &t : value) a.append(t.toJson());
  writeValue(key, encodeFragment(a));
}

// ---- assignment ---------------------------------------------------------

// Store the value, write its key (also when unchanged), then tell observers
// only when it changed.
#define QUIRN_ASSIGN(field, value, signal, store)                                                  \
  do {                                                                                             \
    const bool changed_ = differs(field, value);                                                  \
    field = value;                                                                                 \
    store;                                                                                         \
    if (changed_) emit signal();                                                                   \
  } while (0)

void Prefs::setOnboarded(bool v) { QUIRN_ASSIGN(onboarded_, v, onboardedChanged, writeValue("onboarded", v)); }
void Prefs::setShortcutPreset(ShortcutPreset v) {
  QUIRN_ASSIGN(shortcutPreset_, v, shortcutPresetChanged, storeJSONValue("shortcutPreset", v));
}
void Prefs::setCustomShortcuts(const StringMap &v) {
  QUIRN_ASSIGN(customShortcuts_, v, customShortcutsChanged, storeStringDictionary("customShortcuts", v));
}
void Prefs::setSmartInbox(bool v) { QUIRN_ASSIGN(smartInbox_, v, smartInboxChanged, writeValue("smartInbox", v)); }
void Prefs::setDensity(Density v) { QUIRN_ASSIGN(density_, v, densityChanged, storeJSONValue("density", v)); }
void Prefs::setAppearance(AppearanceMode v) {
  QUIRN_ASSIGN(appearance_, v, appearanceChanged, storeJSONValue("appearance", v));
}
void Prefs::setAccentHex(const QString &v) { QUIRN_ASSIGN(accentHex_, v, accentHexChanged, writeValue("accentHex", v)); }
void Prefs::setDarkEmails(bool v) { QUIRN_ASSIGN(darkEmails_, v, darkEmailsChanged, writeValue("darkEmails", v)); }
void Prefs::setTextScale(double v) {
  const double scale = positiveFinite(v) ? v : 1.0;
  QUIRN_ASSIGN(textScale_, scale, textScaleChanged, writeValue("textScale", scale));
  Theme::setTextScale(textScale_);
}
void Prefs::setEmailTextScale(double v) {
  const double scale = positiveFinite(v) ? v : 1.0;
  QUIRN_ASSIGN(emailTextScale_, scale, emailTextScaleChanged, writeValue("emailTextScale", scale));
}
void Prefs::setUndoSendSeconds(qint64 v) {
  QUIRN_ASSIGN(undoSendSeconds_, v, undoSendSecondsChanged, writeValue("undoSendSeconds", v));
}
void Prefs::setNewMailSound(const QString &v) {
  QUIRN_ASSIGN(newMailSound_, v, newMailSoundChanged, writeValue("newMailSound", v));
}
void Prefs::setNotifications(bool v) {
  QUIRN_ASSIGN(notifications_, v, notificationsChanged, writeValue("notifications", v));
}
void Prefs::setNotifyOnlyImportant(bool v) {
  QUIRN_ASSIGN(notifyOnlyImportant_, v, notifyOnlyImportantChanged, writeValue("notifyOnlyImportant", v));
}
void Prefs::setNotchEnabled(bool v) { QUIRN_ASSIGN(notchEnabled_, v, notchEnabledChanged, writeValue("notchEnabled", v)); }
void Prefs::setCopyLoginCodes(bool v) {
  QUIRN_ASSIGN(copyLoginCodes_, v, copyLoginCodesChanged, writeValue("copyLoginCodes", v));
}
void Prefs::setQuietWhileSharing(bool v) {
  QUIRN_ASSIGN(quietWhileSharing_, v, quietWhileSharingChanged, writeValue("quietWhileSharing", v));
}
void Prefs::setMenuBarEnabled(bool v) {
  QUIRN_ASSIGN(menuBarEnabled_, v, menuBarEnabledChanged, writeValue("menuBarEnabled", v));
  ServiceHooks::statusBarApplyPreference();
}
void Prefs::setDockBadge(bool v) { QUIRN_ASSIGN(dockBadge_, v, dockBadgeChanged, writeValue("dockBadge", v)); }
void Prefs::setBlockTrackers(bool v) {
  QUIRN_ASSIGN(blockTrackers_, v, blockTrackersChanged, writeValue("blockTrackers", v));
}
void Prefs::setTrustedImageSenders(const QStringList &v) {
  QUIRN_ASSIGN(trustedImageSenders_, v, trustedImageSendersChanged, writeValue("trustedImageSenders", v));
}
void Prefs::setSwipeLeft(SwipeAction v) { QUIRN_ASSIGN(swipeLeft_, v, swipeLeftChanged, storeJSONValue("swipeLeft", v)); }
void Prefs::setSwipeRight(SwipeAction v) {
  QUIRN_ASSIGN(swipeRight_, v, swipeRightChanged, storeJSONValue("swipeRight", v));
}
void Prefs::setChatView(bool v) { QUIRN_ASSIGN(chatView_, v, chatViewChanged, writeValue("chatView", v)); }
void Prefs::setAiProvider(AIProvider v) {
  QUIRN_ASSIGN(aiProvider_, v, aiProviderChanged, storeJSONValue("aiProvider", v));
}
void Prefs::setAiModel(const QString &v) { QUIRN_ASSIGN(aiModel_, v, aiModelChanged, writeValue("aiModel", v)); }
void Prefs::setAiBaseURL(const QString &v) { QUIRN_ASSIGN(aiBaseURL_, v, aiBaseURLChanged, writeValue("aiBaseURL", v)); }
void Prefs::setWritingInstructions(const QString &v) {
  QUIRN_ASSIGN(writingInstructions_, v, writingInstructionsChanged, writeValue("writingInstructions", v));
}
void Prefs::setSuggestReplies(bool v) {
  QUIRN_ASSIGN(suggestReplies_, v, suggestRepliesChanged, writeValue("suggestReplies", v));
}
void Prefs::setTemplates(const QList<MailTemplate> &v) {
  templatesBuiltIn_ = false;
  QUIRN_ASSIGN(templates_, v, templatesChanged, storeTemplates("templates", v));
}
void Prefs::setMcpAllowActions(bool v) {
  QUIRN_ASSIGN(mcpAllowActions_, v, mcpAllowActionsChanged, writeValue("mcpAllowActions", v));
}
void Prefs::setReminderDays(qint64 v) { QUIRN_ASSIGN(reminderDays_, v, reminderDaysChanged, writeValue("reminderDays", v)); }
void Prefs::setHiddenMailboxes(const QStringList &v) {
  QUIRN_ASSIGN(hiddenMailboxes_, v, hiddenMailboxesChanged, writeValue("hiddenMailboxes", v));
}
void Prefs::setSidebarOrder(const QStringList &v) {
  QUIRN_ASSIGN(sidebarOrder_, v, sidebarOrderChanged, writeValue("sidebarOrder", v));
}
void Prefs::setColorTheme(const QString &v) { QUIRN_ASSIGN(colorTheme_, v, colorThemeChanged, writeValue("colorTheme", v)); }

void Prefs::setCustomRailHex(const std::optional<QString> &v) {
  QUIRN_ASSIGN(customRailHex_, v, customRailHexChanged, (v ? writeValue("customRailHex", *v) : removeKey("customRailHex")));
}
void Prefs::setCustomCanvasHex(const std::optional<QString> &v) {
  QUIRN_ASSIGN(customCanvasHex_, v, customCanvasHexChanged,
               (v ? writeValue("customCanvasHex", *v) : removeKey("customCanvasHex")));
}
void Prefs::setCustomUnreadHex(const std::optional<QString> &v) {
  QUIRN_ASSIGN(customUnreadHex_, v, customUnreadHexChanged,
               (v ? writeValue("customUnreadHex", *v) : removeKey("customUnreadHex")));
}

void Prefs::setContactPhotos(bool v) {
  QUIRN_ASSIGN(contactPhotos_, v, contactPhotosChanged, writeValue("contactPhotos", v));
}
void Prefs::setLiveSync(bool v) { QUIRN_ASSIGN(liveSync_, v, liveSyncChanged, writeValue("liveSync", v)); }
void Prefs::setLayout(MailLayout v) {
  // Stored as plain text, unlike the other enumerations.
  QUIRN_ASSIGN(layout_, v, layoutChanged, writeValue("layout", SettingsValues::toRaw(v)));
}
void Prefs::setTranslateTo(const QString &v) {
  QUIRN_ASSIGN(translateTo_, v, translateToChanged, writeValue("translateTo", v));
}
void Prefs::setAppIcon(const QString &v) {
  QUIRN_ASSIGN(appIcon_, v, appIconChanged, writeValue("appIcon", v));
  AppIcons::apply(*this);
}
void Prefs::setBriefEnabled(bool v) { QUIRN_ASSIGN(briefEnabled_, v, briefEnabledChanged, writeValue("briefEnabled", v)); }
void Prefs::setBriefHour(qint64 v) { QUIRN_ASSIGN(briefHour_, v, briefHourChanged, writeValue("briefHour", v)); }
void Prefs::setICloudBackup(bool v) {
  QUIRN_ASSIGN(iCloudBackup_, v, iCloudBackupChanged, writeValue("iCloudBackup", v));
  if (v) ServiceHooks::cloudBackup();
}
#undef QUIRN_ASSIGN

static QVariant optionalToVariant(const std::optional<QString> &v) { return v ? QVariant(*v) : QVariant(); }
static std::optional<QString> variantToOptional(const QVariant &v) {
  if (!v.isValid() || v.isNull()) return std::nullopt;
  return v.toString();
}

QVariant Prefs::customRailHexVariant() const { return optionalToVariant(customRailHex_); }
QVariant Prefs::customCanvasHexVariant() const { return optionalToVariant(customCanvasHex_); }
QVariant Prefs::customUnreadHexVariant() const { return optionalToVariant(customUnreadHex_); }
void Prefs::setCustomRailHexVariant(const QVariant &v) { setCustomRailHex(variantToOptional(v)); }
void Prefs::setCustomCanvasHexVariant(const QVariant &v) { setCustomCanvasHex(variantToOptional(v)); }
void Prefs::setCustomUnreadHexVariant(const QVariant &v) { setCustomUnreadHex(variantToOptional(v)); }

// ---- reload -------------------------------------------------------------

void Prefs::reloadFromDefaults() {
  const Prefs fresh;
#define QUIRN_RELOAD(getter, setter)                                                               \
  if (differs(getter(), fresh.getter())) setter(fresh.getter());
  QUIRN_RELOAD(shortcutPreset, setShortcutPreset)
  QUIRN_RELOAD(customShortcuts, setCustomShortcuts)
  QUIRN_RELOAD(smartInbox, setSmartInbox)
  QUIRN_RELOAD(density, setDensity)
  QUIRN_RELOAD(appearance, setAppearance)
  QUIRN_RELOAD(accentHex, setAccentHex)
  QUIRN_RELOAD(darkEmails, setDarkEmails)
  QUIRN_RELOAD(emailTextScale, setEmailTextScale)
  QUIRN_RELOAD(undoSendSeconds, setUndoSendSeconds)
  QUIRN_RELOAD(newMailSound, setNewMailSound)
  QUIRN_RELOAD(notifyOnlyImportant, setNotifyOnlyImportant)
  QUIRN_RELOAD(blockTrackers, setBlockTrackers)
  QUIRN_RELOAD(trustedImageSenders, setTrustedImageSenders)
  QUIRN_RELOAD(swipeLeft, setSwipeLeft)
  QUIRN_RELOAD(swipeRight, setSwipeRight)
  QUIRN_RELOAD(writingInstructions, setWritingInstructions)
  // The built-in list gets a fresh id every time it is made, so two objects
  // that both fell back to it hold different lists that mean the same.
  if (!(templatesBuiltIn_ && fresh.templatesBuiltIn_)) QUIRN_RELOAD(templates, setTemplates)
  QUIRN_RELOAD(reminderDays, setReminderDays)
  QUIRN_RELOAD(sidebarOrder, setSidebarOrder)
  QUIRN_RELOAD(hiddenMailboxes, setHiddenMailboxes)
  QUIRN_RELOAD(colorTheme, setColorTheme)
  QUIRN_RELOAD(appIcon, setAppIcon)
#undef QUIRN_RELOAD
}

// ---- derived values -----------------------------------------------------

QString Prefs::effectiveModel() const {
  if (!aiModel_.trimmed().isEmpty()) return aiModel_;
  switch (aiProvider_) {
  case AIProvider::openai: return QStringLiteral("gpt-4.1-mini");
  case AIProvider::anthropic: return QStringLiteral("claude-haiku-4-5");
  case AIProvider::gemini: return QStringLiteral("gemini-2.5-flash");
  case AIProvider::ollama: return QStringLiteral("llama3.2");
  case AIProvider::lmstudio: return QStringLiteral("local-model");
  case AIProvider::apple:
  case AIProvider::claudePlan:
  case AIProvider::chatgptPlan: break;
  }
  return {};
}

QString Prefs::effectiveBaseURL() const {
  if (!aiBaseURL_.trimmed().isEmpty()) return aiBaseURL_;
  switch (aiProvider_) {
  case AIProvider::ollama: return QStringLiteral("http://127.0.0.1:11434");
  case AIProvider::lmstudio: return QStringLiteral("http://127.0.0.1:1234");
  default: break;
  }
  return {};
}

} // namespace quirn
