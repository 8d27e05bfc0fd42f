#include "settings/prefs.h"

#include "settings/app_icons.h"
#include "settings/service_hooks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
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

// The range of each integer setting. A value outside it (written by another
// program, a hand-edited file or a restored backup) is taken at the nearest
// bound: an undo delay of years gives no valid send time, so the message
// would go out at once; an hour past 23 never comes.
struct IntegerRange {
  const char *key;
  qint64 lowest, highest;
};
constexpr IntegerRange kIntegerRanges[] = {
    {"undoSendSeconds", 0, 300},  // 0: no delay, as any smaller number meant
    {"reminderDays", 1, 365},
    {"briefHour", 0, 23},
};

qint64 clampedInteger(const char *key, qint64 v) {
  for (const IntegerRange &r : kIntegerRanges)
    if (qstrcmp(r.key, key) == 0) return std::clamp(v, r.lowest, r.highest);
  return v;
}

// Text scales: one that is not a positive finite number is 1.0, so no font
// vanishes; the rest stay within a range that keeps the window usable (and
// font sizes within an int).
constexpr double kLowestTextScale = 0.5, kHighestTextScale = 3.0;
double usableScale(double v) { return positiveFinite(v) ? std::clamp(v, kLowestTextScale, kHighestTextScale) : 1.0; }
constexpr const char *kTextScales[] = {"textScale", "emailTextScale"};

// The clamp hooks, for a value read and a value assigned alike.
qint64 bounded(const char *key, qint64 v) { return clampedInteger(key, v); }
double bounded(const char *key, double v) {
  for (const char *scale : kTextScales)
    if (qstrcmp(scale, key) == 0) return usableScale(v);
  return v;
}
template <typename T> T bounded(const char *, T v) { return v; }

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

// JSON data is stored as bytes; anything else under the key is not JSON.
std::optional<QJsonValue> storedJSON(const QVariant &v) {
  if (v.typeId() != QMetaType::QByteArray) return std::nullopt;
  return decodeFragment(v.toByteArray());
}

QString localeLanguageCode() {
  const QLocale locale = QLocale::system();
  if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) return {};
  return QLocale::languageToCode(locale.language());
}

// How a setting is stored; each row of the table names one of these.
namespace storedAs {
struct native {};
struct json {};
struct rawText {};
struct orAbsent {};
} // namespace storedAs

} // namespace

const QVariantMap &Prefs::registeredDefaults() {
#define QUIRN_SETTING_REGISTER(Type, name, setter, key, fallback, storage, registered, reload)                     \
  QUIRN_SETTING_REGISTER_##registered(key, fallback)
// The literal's own type, as the map has always held it (10 an int).
#define QUIRN_SETTING_REGISTER_registered(key, fallback) {key, QVariant(fallback)},
#define QUIRN_SETTING_REGISTER_unregistered(key, fallback)
  static const QVariantMap map = {QUIRN_SETTINGS(QUIRN_SETTING_REGISTER)};
#undef QUIRN_SETTING_REGISTER
#undef QUIRN_SETTING_REGISTER_registered
#undef QUIRN_SETTING_REGISTER_unregistered
  return map;
}

QString Prefs::systemLanguageCode() {
  const QString code = localeLanguageCode();
  return code.isEmpty() ? QStringLiteral("en") : code;
}

QString Prefs::defaultBackupFolder() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); }

Prefs::Prefs(QObject *parent) : QObject(parent), d_(std::make_unique<QSettings>("Quirn", "Quirn")) {
  // Picks up what other writers stored since this process last looked.
  d_->sync();
#define QUIRN_SETTING_LOAD(Type, name, setter, key, fallback, storage, registered, reload)                         \
  name##_ = bounded(key, read<Type>(key, storedAs::storage{}).value_or(Type(fallback)));
  QUIRN_SETTINGS(QUIRN_SETTING_LOAD)
#undef QUIRN_SETTING_LOAD
  // The built-in list gets fresh ids each time it is made; remember that it
  // stands in for nothing stored.
  templatesBuiltIn_ = !read<QList<MailTemplate>>("templates", storedAs::json{});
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

// ---- storage ------------------------------------------------------------

template <typename T, typename Storage> std::optional<T> Prefs::read(const QString &key, Storage) const {
  if (!d_->contains(key)) return std::nullopt;
  const QVariant v = d_->value(key);
  if constexpr (std::is_same_v<Storage, storedAs::native>) {
    if constexpr (std::is_same_v<T, bool>) return asBool(v);
    else if constexpr (std::is_same_v<T, qint64>) return asInteger(v);
    else if constexpr (std::is_same_v<T, double>) return asDouble(v);
    else if constexpr (std::is_same_v<T, QString>) return asText(v);
    else if constexpr (std::is_same_v<T, QStringList>) return asTextList(v);
    else static_assert(!sizeof(T), "no native form for this type");
  } else if constexpr (std::is_same_v<Storage, storedAs::json>) {
    const auto json = storedJSON(v);
    if constexpr (std::is_enum_v<T>) {
      if (!json || !json->isString()) return std::nullopt;
      return SettingsValues::fromRaw<T>(json->toString());
    } else if constexpr (std::is_same_v<T, StringMap>) {
      if (!json || !json->isObject()) return std::nullopt;
      StringMap out;
      const QJsonObject o = json->toObject();
      for (auto it = o.begin(); it != o.end(); ++it) {
        if (!it.value().isString()) return std::nullopt; // one bad member spoils the whole map
        out.insert(it.key(), it.value().toString());
      }
      return out;
    } else if constexpr (std::is_same_v<T, QList<MailTemplate>>) {
      if (!json || !json->isArray()) return std::nullopt;
      QList<MailTemplate> out;
      for (const QJsonValue &e : json->toArray()) {
        const auto t = e.isObject() ? MailTemplate::fromJson(e.toObject()) : std::nullopt;
        if (!t) return std::nullopt; // one element that does not decode gives the whole built-in list
        out << *t;
      }
      return out;
    } else {
      static_assert(!sizeof(T), "no JSON form for this type");
    }
  } else if constexpr (std::is_same_v<Storage, storedAs::rawText>) {
    const auto raw = asText(v);
    return raw ? SettingsValues::fromRaw<T>(*raw) : std::nullopt;
  } else {
    static_assert(std::is_same_v<Storage, storedAs::orAbsent> && std::is_same_v<T, std::optional<QString>>);
    return std::optional<T>(std::in_place, asText(v)); // a key that holds no text is absent too
  }
}

template <typename T, typename Storage> void Prefs::write(const QString &key, Storage, const T &value) {
  if constexpr (std::is_same_v<Storage, storedAs::native>) {
    writeValue(key, QVariant::fromValue(value));
  } else if constexpr (std::is_same_v<Storage, storedAs::json>) {
    if constexpr (std::is_enum_v<T>) storeJSONValue(key, value);
    else if constexpr (std::is_same_v<T, StringMap>) storeStringDictionary(key, value);
    else {
      static_assert(std::is_same_v<T, QList<MailTemplate>>, "no JSON form for this type");
      templatesBuiltIn_ = false; // a list of its own is stored now
      storeTemplates(key, value);
    }
  } else if constexpr (std::is_same_v<Storage, storedAs::rawText>) {
    writeValue(key, SettingsValues::toRaw(value));
  } else {
    static_assert(std::is_same_v<Storage, storedAs::orAbsent> && std::is_same_v<T, std::optional<QString>>);
    value ? writeValue(key, *value) : removeKey(key);
  }
}

template <typename E> E Prefs::loadJSONValue(const QString &key, E fallback) const {
  return read<E>(key, storedAs::json{}).value_or(fallback);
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
  return read<StringMap>(key, storedAs::json{}).value_or(fallback);
}

void Prefs::storeStringDictionary(const QString &key, const StringMap &value) {
  QJsonObject o;
  for (auto it = value.begin(); it != value.end(); ++it) o.insert(it.key(), it.value());
  writeValue(key, encodeFragment(o));
}

QList<MailTemplate> Prefs::loadTemplates(const QString &key, const QList<MailTemplate> &fallback) const {
  return read<QList<MailTemplate>>(key, storedAs::json{}).value_or(fallback);
}

void Prefs::storeTemplates(const QString &key, const QList<MailTemplate> &value) {
  QJsonArray a;
  for (const MailTemplate &t : value) a.append(t.toJson());
  writeValue(key, encodeFragment(a));
}

// ---- assignment ---------------------------------------------------------

// Store the value, write its key (also when unchanged), tell observers only
// when it changed, then run the setting's effect.
template <typename T, typename Storage>
void Prefs::assign(Setting setting, const char *key, T &field, T value, void (Prefs::*changed)(), Storage storage) {
  const bool isChange = differs(field, value);
  field = std::move(value);
  write(key, storage, field);
  if (isChange) emit(this->*changed)();
  assigned(setting);
}

void Prefs::assigned(Setting setting) {
  switch (setting) {
  case Setting::textScale: ServiceHooks::textScaleApplied(textScale_); break;
  case Setting::menuBarEnabled: ServiceHooks::statusBarApplyPreference(); break;
  case Setting::appIcon: AppIcons::apply(*this); break;
  case Setting::iCloudBackup:
    if (iCloudBackup_) ServiceHooks::cloudBackup();
    break;
  default: break;
  }
}

#define QUIRN_SETTING_SETTER(Type, name, setter, key, fallback, storage, registered, reload)                       \
  void Prefs::setter(SettingArg<Type> v) {                                                                         \
    assign<Type>(Setting::name, key, name##_, bounded(key, Type(v)), &Prefs::name##Changed, storedAs::storage{});   \
  }                                                                                                                \
  QUIRN_SETTING_VARIANT_##storage(name, setter)
#define QUIRN_SETTING_VARIANT_native(name, setter)
#define QUIRN_SETTING_VARIANT_json(name, setter)
#define QUIRN_SETTING_VARIANT_rawText(name, setter)
// QML's null (or undefined) is absent, anything else a text.
#define QUIRN_SETTING_VARIANT_orAbsent(name, setter)                                                                 \
  QVariant Prefs::name##Variant() const { return name##_ ? QVariant(*name##_) : QVariant(); }                     \
  void Prefs::setter##Variant(const QVariant &v) {                                                                 \
    setter(v.isValid() && !v.isNull() ? std::optional<QString>(v.toString()) : std::nullopt);                     \
  }
QUIRN_SETTINGS(QUIRN_SETTING_SETTER)
#undef QUIRN_SETTING_SETTER
#undef QUIRN_SETTING_VARIANT_native
#undef QUIRN_SETTING_VARIANT_json
#undef QUIRN_SETTING_VARIANT_rawText
#undef QUIRN_SETTING_VARIANT_orAbsent

// ---- reload -------------------------------------------------------------

bool Prefs::alike(Setting setting, const Prefs &other) const {
  // The built-in list gets a fresh id every time it is made, so two objects
  // that both fell back to it hold different lists that mean the same.
  return setting == Setting::templates && templatesBuiltIn_ && other.templatesBuiltIn_;
}

void Prefs::reloadFromDefaults() {
  const Prefs fresh;
#define QUIRN_SETTING_RELOAD(Type, name, setter, key, fallback, storage, registered, reload)                       \
  QUIRN_SETTING_RELOAD_##reload(name, setter)
#define QUIRN_SETTING_RELOAD_reloaded(name, setter)                                                                  \
  if (!alike(Setting::name, fresh) && differs(name##_, fresh.name##_)) setter(fresh.name##_);
#define QUIRN_SETTING_RELOAD_kept(name, setter)
  QUIRN_SETTINGS(QUIRN_SETTING_RELOAD)
#undef QUIRN_SETTING_RELOAD
#undef QUIRN_SETTING_RELOAD_reloaded
#undef QUIRN_SETTING_RELOAD_kept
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
