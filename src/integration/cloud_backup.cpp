/*
 * Gathers settings, labels, pins, rules, snoozes and accounts into one dictionary, saves it as a
 * property list, and merges such a dictionary back in. payload() builds the dictionary,
 * fingerprint() condenses it so that a pass can tell whether it changed, and write() adds the date
 * and the writer's identity before saving. restoreIfNewer() looks at the file first and takes over
 * a newer one from another installation; otherwise it compares fingerprints and writes this
 * computer's state. The dates and the fingerprint kept through defaults_ link one pass to the
 * next, so they are noted after the file is saved or applied. The store and the accounts are read
 * on the calling thread; the writer thread works on copies and shares only writing_.
 */
#include "integration/cloud_backup.h"

#include "accounts/account_store.h"
#include "model/account.h"
#include "model/app_folder.h"
#include "settings/prefs.h"
#include "store/mail_store.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QSysInfo>
#include <QUuid>

#include <cmath>
#include <limits>
#include <type_traits>

namespace quirn {

namespace {

const QString kFileName = QStringLiteral("Quirn Backup.plist");
constexpr const char *kLastBackupKey = "lastCloudBackup";
constexpr const char *kFingerprintKey = "cloudFingerprint";
// Holds the date found in the last applied file, not the moment of applying, so the same file is
// recognised when it is read again.
constexpr const char *kAppliedKey = "cloudApplied";
constexpr const char *kPendingSnoozesKey = "pendingSnoozes";
constexpr const char *kMachineKey = "backupMachineID";
// Seconds that must have passed since the noted backup before backupIfNeeded() writes again.
constexpr double kDailyInterval = 43200; // twelve hours
// Year 1 in seconds from 2001: what a file without a date counts as.
constexpr double kDistantPast = -63114076800.0;

// ---- settings in their property-list form -----------------------------------

// How a row of the settings table is stored; the row names one of these.
namespace backupForm {
// Kept as a property-list value of its own type: bool, number, string or list of strings.
struct native {};
// Kept as the bytes of a JSON value: an enum's raw value, a string map or the templates.
struct json {};
// Neither saved nor restored: both conversions give nothing for such a row.
struct rawText {};
// An optional string that is left out of the backup while it is unset.
struct orAbsent {};
} // namespace backupForm

// QJsonDocument takes only an array or an object at the top, so the value is wrapped in an array
// and the two brackets are cut off again: 3 becomes [3] and comes back as the single byte 3.
QByteArray jsonFragment(const QJsonValue &v) {
  QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
  return a.mid(1, a.size() - 2);
}

// The value as the row stores it: natives as themselves, JSON rows as the
// JSON bytes the settings file holds.
template <typename T> std::optional<QVariant> plistOf(const T &v, backupForm::native) {
  if constexpr (std::is_same_v<T, QStringList>) {
    // Written as a list of plain variants; storedFormOf accepts this form as well as a
    // QStringList.
    QVariantList out;
    for (const QString &s : v) out << s;
    return QVariant(out);
  } else {
    return QVariant::fromValue(v);
  }
}
template <typename T> std::optional<QVariant> plistOf(const T &v, backupForm::json) {
  if constexpr (std::is_enum_v<T>) {
    return QVariant(jsonFragment(SettingsValues::toRaw(v)));
  } else if constexpr (std::is_same_v<T, StringMap>) {
    // QJsonObject keeps its keys sorted, so equal maps give equal bytes whatever order v is walked
    // in, and the fingerprint stays the same.
    QJsonObject o;
    for (auto it = v.begin(); it != v.end(); ++it) o.insert(it.key(), it.value());
    return QVariant(jsonFragment(o));
  } else {
    static_assert(std::is_same_v<T, QList<MailTemplate>>);
    QJsonArray a;
    for (const MailTemplate &t : v) a.append(t.toJson());
    return QVariant(jsonFragment(a));
  }
}
template <typename T> std::optional<QVariant> plistOf(const T &, backupForm::rawText) { return std::nullopt; }
std::optional<QVariant> plistOf(const std::optional<QString> &v, backupForm::orAbsent) {
  if (!v) return std::nullopt;
  return QVariant(*v);
}

// A backup's value for a row, in the form the settings file keeps for it;
// nothing when it has the wrong type.
template <typename T> std::optional<QVariant> storedFormOf(const QVariant &v, backupForm::native) {
  // The types are compared strictly, because QVariant would otherwise convert almost anything: the
  // string "yes" or the number 1 is refused for a bool row. The one widening allowed is an integer
  // for a double row, so 2 is taken as 2.0, while 2.0 is refused for an integer row.
  const int type = v.typeId();
  const bool integral = type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::UInt;
  if constexpr (std::is_same_v<T, bool>) {
    if (type == QMetaType::Bool) return QVariant(v.toBool());
  } else if constexpr (std::is_same_v<T, qint64>) {
    if (integral) return QVariant(v.toLongLong());
  } else if constexpr (std::is_same_v<T, double>) {
    if (type == QMetaType::Double || integral) return QVariant(v.toDouble());
  } else if constexpr (std::is_same_v<T, QString>) {
    if (type == QMetaType::QString) return QVariant(v.toString());
  } else if constexpr (std::is_same_v<T, QStringList>) {
    if (type != QMetaType::QVariantList && type != QMetaType::QStringList) return std::nullopt;
    QStringList out;
    // One element that is not a string refuses the whole list, so a setting is never restored in
    // part.
    for (const QVariant &e : v.toList()) {
      if (e.typeId() != QMetaType::QString) return std::nullopt;
      out << e.toString();
    }
    return QVariant(out);
  }
  return std::nullopt;
}
template <typename T> std::optional<QVariant> storedFormOf(const QVariant &v, backupForm::json) {
  // The bytes are passed on unparsed; only their type is checked here.
  if (v.typeId() == QMetaType::QByteArray) return v;
  return std::nullopt;
}
template <typename T> std::optional<QVariant> storedFormOf(const QVariant &, backupForm::rawText) { return std::nullopt; }
template <typename T> std::optional<QVariant> storedFormOf(const QVariant &v, backupForm::orAbsent) {
  if (v.typeId() == QMetaType::QString) return v;
  return std::nullopt;
}

// The macro turns each row of the settings table into one key test, and the row's type and storage
// form pick the storedFormOf overload. A key without a row gives nothing, and so does a value of
// the wrong type.
std::optional<QVariant> storedFormForKey(const QString &key, const QVariant &value) {
#define QUIRN_BACKUP_STORED_FORM(Type, name, setter, rowKey, fallback, storage, registered, reload)                \
  if (key == QLatin1String(rowKey)) return storedFormOf<Type>(value, backupForm::storage{});
  QUIRN_SETTINGS(QUIRN_BACKUP_STORED_FORM)
#undef QUIRN_BACKUP_STORED_FORM
  return std::nullopt;
}

// ---- small readers of a parsed file -------------------------------------------

std::optional<QString> stringIn(const QVariantMap &m, const char *key) {
  // A value of another type counts as missing and is not converted. An empty string is returned as
  // it is, so callers that need text check for it themselves.
  const auto it = m.constFind(QLatin1String(key));
  if (it == m.constEnd() || it->typeId() != QMetaType::QString) return std::nullopt;
  return it->toString();
}

// Only a real property-list date counts, not a number or a text. Infinite and NaN values are
// refused because restoreIfNewer() orders files by this date.
std::optional<double> dateIn(const QVariantMap &m, const char *key) {
  const auto it = m.constFind(QLatin1String(key));
  if (it == m.constEnd() || it->metaType() != QMetaType::fromType<PropertyListDate>()) return std::nullopt;
  const double d = it->value<PropertyListDate>().seconds;
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// The dictionaries of a list entry, skipping entries that are not one.
QList<QVariantMap> dictionariesIn(const QVariantMap &m, const char *key) {
  QList<QVariantMap> out;
  const auto it = m.constFind(QLatin1String(key));
  if (it == m.constEnd() || it->typeId() != QMetaType::QVariantList) return out;
  for (const QVariant &e : it->toList())
    if (e.typeId() == QMetaType::QVariantMap) out << e.toMap();
  return out;
}

// Nothing when the entry is missing or is not data. info() and apply() both read the accounts
// through here, so what is shown and what is added come from the same decoding.
std::optional<QList<Account>> accountsIn(const QVariantMap &m) {
  const auto it = m.constFind(QStringLiteral("accounts"));
  if (it == m.constEnd() || it->typeId() != QMetaType::QByteArray) return std::nullopt;
  return AccountFile::decode(it->toByteArray());
}

QVariantMap pair(const QString &k1, const QVariant &v1, const QString &k2, const QVariant &v2) {
  return QVariantMap{{k1, v1}, {k2, v2}};
}

QString freshAccountID() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

} // namespace

CloudBackup::CloudBackup(MailStore &store, AccountStore &accounts, Hooks hooks)
    : store_(store), accounts_(accounts), hooks_(std::move(hooks)),
      defaults_(std::make_unique<QSettings>(QStringLiteral("Quirn"), QStringLiteral("Quirn"))) {}

// A std::thread destroyed while joinable ends the program, and the writer still sets writing_ on
// this object, so it has to finish first.
CloudBackup::~CloudBackup() { waitForWrite(); }

// Blocks until the writer has ended. A joined thread is no longer joinable, so further calls
// return at once.
void CloudBackup::waitForWrite() {
  if (writer_.joinable()) writer_.join();
}

const QStringList &CloudBackup::settingsKeys() {
  static const QStringList keys = {
      "shortcutPreset",  "customShortcuts", "smartInbox",          "density",         "appearance",
      "accentHex",       "darkEmails",      "emailTextScale",      "undoSendSeconds", "newMailSound",
      "notifications",   "notifyOnlyImportant", "notchEnabled",    "copyLoginCodes",  "quietWhileSharing",
      "menuBarEnabled",  "dockBadge",       "blockTrackers",       "trustedImageSenders", "swipeLeft",
      "swipeRight",      "chatView",        "aiProvider",          "aiModel",         "aiBaseURL",
      "writingInstructions", "suggestReplies", "templates",        "mcpAllowActions", "reminderDays",
      "translateTo",     "appIcon",         "briefEnabled",        "briefHour",       "sidebarOrder",
      "hiddenMailboxes", "colorTheme",      "customRailHex",       "customCanvasHex", "customUnreadHex",
      "textScale",       "contactPhotos"};
  return keys;
}

// Asked once and kept in a static, so a host renamed while the program runs keeps its old name
// here. The bus call blocks for at most 2000 ms on that first use.
QString CloudBackup::computerName() {
  static const QString name = [] {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
      QDBusMessage call = QDBusMessage::createMethodCall(
          QStringLiteral("org.freedesktop.hostname1"), QStringLiteral("/org/freedesktop/hostname1"),
          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
      call << QStringLiteral("org.freedesktop.hostname1") << QStringLiteral("PrettyHostname");
      const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
      if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        // Properties.Get returns its result inside a D-Bus variant, which has to be unwrapped
        // before the text can be read. A blank name falls through to the host name.
        const QString pretty = reply.arguments().first().value<QDBusVariant>().variant().toString().trimmed();
        if (!pretty.isEmpty()) return pretty;
      }
    }
    const QString host = QSysInfo::machineHostName().trimmed();
    return host.isEmpty() ? QStringLiteral("Computer") : host;
  }();
  return name;
}

// Hashes the XML form and not the binary one that is written to the file. The multiplication wraps
// at 64 bits by design, and leading zeros are not printed, so the text can be shorter than 16
// digits.
QString CloudBackup::fingerprint(const QVariantMap &payload) {
  const auto xml = PropertyList::writeXML(payload);
  if (!xml) return {};
  quint64 h = 0xcbf29ce484222325ULL;
  for (const char c : *xml) {
    // The cast to quint8 matters where char is signed: byte 0xC3 would otherwise be widened to
    // 0xFFFFFFFFFFFFFFC3 and change the upper bits of the hash.
    h ^= quint64(quint8(c));
    h *= 0x100000001b3ULL;
  }
  return QString::number(h, 16);
}

// Unix seconds, from the clock set by setClock() when there is one. Stored dates count from 2001,
// so callers convert before comparing the two.
double CloudBackup::now() const {
  return clock_ ? clock_() : double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

QString CloudBackup::thisComputer() const { return computerName_ ? *computerName_ : computerName(); }

std::optional<QString> CloudBackup::folderPath() const {
  const QString base = Prefs().backupFolder();
  // The user's folder itself is never created: while it is missing there is no path, and callers
  // do nothing instead of writing to a place the user did not pick.
  if (base.isEmpty() || !QFileInfo(base).isDir()) return std::nullopt;
  const QString folder = QDir(base).filePath(QStringLiteral("Quirn"));
  QDir().mkpath(folder); // a failure shows when the file is written
  return folder;
}

std::optional<QString> CloudBackup::filePath() const {
  const auto folder = folderPath();
  if (!folder) return std::nullopt;
  return QDir(*folder).filePath(kFileName);
}

std::optional<double> CloudBackup::storedDate(const char *key) const {
  const QVariant v = defaults_->value(QLatin1String(key));
  bool ok = false;
  const double d = v.toString().toDouble(&ok);
  if (!ok || !std::isfinite(d)) return std::nullopt;
  return d;
}

void CloudBackup::storeDate(const char *key, double seconds2001) {
  // Seventeen significant digits bring a double back bit for bit. With fewer, the noted date could
  // come out slightly below the file's own, and the strict comparison in restoreIfNewer() would
  // take the same file for a newer one.
  defaults_->setValue(QLatin1String(key), QString::number(seconds2001, 'g', 17));
}

std::optional<PropertyListDate> CloudBackup::lastBackupDate() const {
  const auto d = storedDate(kLastBackupKey);
  if (!d) return std::nullopt;
  return PropertyListDate{*d};
}

// Made on first use and synced at once, so the id put into a file is the one this installation
// finds again after a restart.
QString CloudBackup::machineID() {
  QString id = defaults_->value(QLatin1String(kMachineKey)).toString();
  if (id.isEmpty()) {
    id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    defaults_->setValue(QLatin1String(kMachineKey), id);
    defaults_->sync();
  }
  return id;
}

// ---- payload --------------------------------------------------------------------

QVariantMap CloudBackup::payload() {
  // Holds only what is backed up. The date, the computer and the fingerprint are added by write(),
  // since a date in here would make every fingerprint differ.
  QVariantMap p;
  p.insert(QStringLiteral("version"), qint64(2));

  // Typed by the settings table, not by the text the settings file returns.
  defaults_->sync();
  const Prefs prefs;
  const QVariantMap &registered = Prefs::registeredDefaults();
  const QStringList &wanted = settingsKeys();
  QVariantMap settings;
// A wanted key goes in when the settings file has it or a default is registered for it. Otherwise
// it is left out, and the computer that applies the backup keeps its own value.
#define QUIRN_BACKUP_PAYLOAD(Type, name, setter, key, fallback, storage, reg, reload)                                \
  if (wanted.contains(QLatin1String(key)) && (defaults_->contains(QLatin1String(key)) || registered.contains(QLatin1String(key)))) \
    if (auto v = plistOf(prefs.name(), backupForm::storage{})) settings.insert(QLatin1String(key), *v);
  QUIRN_SETTINGS(QUIRN_BACKUP_PAYLOAD)
#undef QUIRN_BACKUP_PAYLOAD
  p.insert(QStringLiteral("prefs"), settings);

  QVariantList labels;
  const QString name = QStringLiteral("name"), email = QStringLiteral("email");
  for (const MailLabel &l : store_.labels()) labels << pair(name, l.name, QStringLiteral("color"), l.colorHex);
  p.insert(QStringLiteral("labels"), labels);

  QVariantList pins;
  // A pin without a name is saved with an empty string; apply() turns that back into no name.
  for (const auto &[pinName, addr] : store_.pins()) pins << pair(email, addr, name, pinName.value_or(QString()));
  p.insert(QStringLiteral("pins"), pins);

  QVariantList rules;
  for (const QVariantMap &r : store_.senderRuleRows()) rules << r;
  p.insert(QStringLiteral("rules"), rules);

  QVariantList snoozes;
  // The snoozes are picked relative to now(), so the passing of time alone can change the payload
  // and with it the fingerprint.
  for (const QVariantMap &s : store_.snoozesEndingAfter(now())) snoozes << s;
  p.insert(QStringLiteral("snoozes"), snoozes);

  p.insert(QStringLiteral("mailRules"),
           QJsonDocument(rulesToJSON(store_.rules()).toArray()).toJson(QJsonDocument::Compact));

  QVariantList blocked;
  for (const auto &[blockedName, addr] : store_.blockedSenders())
    blocked << pair(email, addr, name, blockedName.value_or(QString()));
  p.insert(QStringLiteral("blocked"), blocked);

  // Another computer starts each account it takes over.
  QList<Account> accounts = accounts_.accounts();
  // Changes the local copy, not the account list. As the flag is true for all of them, switching
  // an account off here does not count as a change to back up.
  for (Account &a : accounts) a.enabled = true;
  p.insert(QStringLiteral("accounts"), AccountFile::encode(accounts));
  return p;
}

// Saves on the calling thread, so the result tells whether the file is really in place.
bool CloudBackup::backup() { return write(false); }

namespace {

// Replaced in one step, so a sync tool or another computer never reads a
// half-written file.
bool saveFile(const QString &path, const QByteArray &bytes) {
  // The bytes go to a temporary file that commit() renames over the target. After a failed open or
  // a short write commit() is not reached, and the old file stays as it was.
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
    log(QStringLiteral("backup: failed: ") + out.errorString());
    return false;
  }
  return true;
}

}  // namespace

// Everything that touches the store, the accounts or defaults_ is done before the thread starts.
// In the foreground true means saved and noted; in the background it means only that the write was
// started.
bool CloudBackup::write(bool background) {
  const auto path = filePath();
  if (!path) return false;
  if (background && writing_.load()) return false;
  const QVariantMap p = payload();
  // Taken before the date, the name and the id are added, so it can be compared with the
  // fingerprint of a later payload().
  const QString print = fingerprint(p);
  const PropertyListDate date = PropertyListDate::fromUnixSeconds(now());
  QVariantMap file = p;
  file.insert(QStringLiteral("date"), QVariant::fromValue(date));
  file.insert(QStringLiteral("mac"), thisComputer());
  file.insert(QStringLiteral("machine"), machineID());
  file.insert(QStringLiteral("fingerprint"), print);
  const auto bytes = PropertyList::writeBinary(file);
  if (!bytes) {
    log(QStringLiteral("backup: failed: the settings have no property-list form"));
    return false;
  }
  if (!background) {
    waitForWrite();  // a pass's write lands first, then this one over it
    if (!saveFile(*path, *bytes)) return false;
    // The very date that went into the file: restoreIfNewer() asks for a date greater than this
    // one, so an equal date is not newer.
    storeDate(kLastBackupKey, date.seconds);
    defaults_->setValue(QLatin1String(kFingerprintKey), print);
    defaults_->sync();
    return true;
  }
  // A finished thread stays joinable until it is joined, and assigning to a joinable std::thread
  // ends the program.
  waitForWrite();  // the last one is done: writing_ is false
  // Set before the thread starts. Set afterwards, it could overwrite the thread's own false and
  // block all later background writes.
  writing_ = true;
  // The notes go through a settings object of the thread's own on the same
  // file (QSettings objects may be used side by side, one a thread); the
  // notes come only after the file is in place, so a failed write is tried
  // again by the next pass.
  writer_ = std::thread([this, target = *path, data = *bytes, print, seconds = date.seconds,
                         settingsFile = defaults_->fileName(), format = defaults_->format()] {
    if (saveFile(target, data)) {
      QSettings notes(settingsFile, format);
      notes.setValue(QLatin1String(kLastBackupKey), QString::number(seconds, 'g', 17));
      notes.setValue(QLatin1String(kFingerprintKey), print);
      notes.sync();
    }
    // Cleared last, and after a failed save too, so that false means the notes have been synced as
    // well and the next pass may write.
    writing_ = false;
  });
  return true;
}

std::optional<QVariantMap> CloudBackup::readFile() const {
  const auto path = filePath();
  if (!path) return std::nullopt;
  QFile in(*path);
  if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = in.readAll();
  // Live sync reads the same file every 30 s: the same bytes parse alike.
  if (!readBytes_.isNull() && bytes == readBytes_) return readRoot_;
  const auto root = PropertyList::read(bytes);
  // Remembered even when parsing failed: a damaged file then gives nothing without being parsed
  // again until its bytes change.
  readBytes_ = bytes;
  // A file whose top value is not a dictionary counts as unreadable.
  readRoot_ = root && root->typeId() == QMetaType::QVariantMap ? std::optional(root->toMap()) : std::nullopt;
  return readRoot_;
}

std::optional<CloudBackup::Info> CloudBackup::info() const {
  const auto file = readFile();
  if (!file) return std::nullopt;
  Info info;
  // Accounts that are missing or cannot be decoded leave the list empty; the date and the name are
  // still reported.
  if (const auto list = accountsIn(*file))
    for (const Account &a : *list) info.accounts << a.email;
  info.date = PropertyListDate{dateIn(*file, "date").value_or(kDistantPast)};
  info.mac = stringIn(*file, "mac").value_or(QStringLiteral("Computer"));
  return info;
}

// ---- schedule and live sync --------------------------------------------------------

void CloudBackup::backupIfNeeded() {
  if (!Prefs().iCloudBackup()) return;
  // A computer without accounts has nothing worth keeping yet.
  if (accounts_.accounts().isEmpty()) return;
  const double current = PropertyListDate::fromUnixSeconds(now()).seconds;
  // With a backup noted at 1000, a pass at 44199 is 43199 seconds later and does nothing, while
  // one at 44200 writes. Without a noted date the backup is due at once.
  if (const auto last = storedDate(kLastBackupKey); last && current - *last < kDailyInterval) return;
  write(background_);
}

// The file is looked at before anything is written, because writing first would replace another
// computer's newer changes before they were taken over. A pass does one or the other, never both.
CloudBackup::Pass CloudBackup::restoreIfNewer() {
  if (!Prefs().liveSync()) return Pass::nothing;
  const auto path = filePath();
  if (!path) return Pass::nothing;
  // Without accounts and without a file there is nothing to take over or to keep. When a file
  // exists the pass goes on, so an empty computer can still receive it.
  if (accounts_.accounts().isEmpty() && !QFileInfo::exists(*path)) return Pass::nothing;

  if (const auto file = readFile()) {
    const auto date = dateIn(*file, "date");
    const auto mac = stringIn(*file, "mac");
    if (date && mac) {
      // The installation's id when the writer left one; the name otherwise.
      const auto machine = stringIn(*file, "machine");
      const bool other = machine ? *machine != machineID() : *mac != thisComputer();
      // Minus infinity stands for "never", so any file date is greater.
      const double applied = storedDate(kAppliedKey).value_or(-std::numeric_limits<double>::infinity());
      const double written = storedDate(kLastBackupKey).value_or(-std::numeric_limits<double>::infinity());
      // The file must come from another installation and be newer than both the last applied file
      // and this computer's last write. With applied 100 and written 200, a file dated 150 is
      // passed over and one dated 250 is applied.
      if (other && *date > applied && *date > written) {
        waitForWrite();  // its notes land before those of the applied file
        apply(*file, true);
        storeDate(kAppliedKey, *date);
        // Computed from the state after merging. With the old fingerprint kept, the next pass
        // would take the changes just applied for local ones and write them back.
        defaults_->setValue(QLatin1String(kFingerprintKey), fingerprint(payload()));
        defaults_->sync();
        log(QStringLiteral("backup: applied changes from ") + *mac);
        return Pass::applied;
      }
    }
  }

  const QString print = fingerprint(payload());
  const QVariant stored = defaults_->value(QLatin1String(kFingerprintKey));
  // The same content as at the last write or apply, so the file is left untouched.
  if (stored.typeId() == QMetaType::QString && stored.toString() == print) return Pass::nothing;
  // When the write is refused or fails the fingerprint is not noted, so a later pass finds the
  // same difference and tries again.
  return write(background_) ? Pass::wrote : Pass::nothing;
}

// ---- applying --------------------------------------------------------------------------

void CloudBackup::applySettings(const QVariantMap &prefs) {
  // Walks the known keys and not the file's, so an unknown key in the file never reaches the
  // settings. A missing key or a value of the wrong type leaves the present setting alone.
  for (const QString &key : settingsKeys()) {
    const auto it = prefs.constFind(key);
    if (it == prefs.constEnd()) continue;
    if (const auto v = storedFormForKey(key, *it)) defaults_->setValue(key, *v);
  }
}

// Each section is optional and is skipped when it has the wrong type. Labels, pins, sender rules
// and blocked senders are added or updated but not removed, so what the file lacks stays here.
// Settings are stored first and the hooks run last, when all they may reload is in place.
void CloudBackup::apply(const QVariantMap &backup, bool live) {
  if (const auto it = backup.constFind(QStringLiteral("prefs")); it != backup.constEnd() &&
                                                                 it->typeId() == QMetaType::QVariantMap)
    applySettings(it->toMap());
  defaults_->setValue(QStringLiteral("onboarded"), true);
  defaults_->sync();

  if (const auto list = accountsIn(backup)) {
    if (accounts_.loadError()) {
      // Written over, the damaged list would be lost for good.
      log(QStringLiteral("backup: accounts not added; the account list could not be read"));
    } else {
      // Both sets start with the accounts already here and grow with each one taken, so repeats
      // within the file are caught as well.
      QSet<QString> addresses, ids;
      for (const Account &a : accounts_.accounts()) {
        addresses.insert(a.email.toLower());
        ids.insert(a.id);
      }
      QList<Account> added;
      for (Account a : *list) {
        // Addresses are compared in lower case, and an account already here is kept as it is,
        // whatever the file says about it.
        const QString address = a.email.toLower();
        if (address.isEmpty() || addresses.contains(address)) continue;
        addresses.insert(address);
        // Secrets are kept by account id: an account that came under an id
        // used here would sign in to its own server with this one's password.
        if (a.id.isEmpty() || ids.contains(a.id)) a.id = freshAccountID();
        ids.insert(a.id);
        added << a;
      }
      accounts_.append(added);
    }
  }

  {
    // One transaction for speed; a statement that fails is logged and the
    // next one still runs.
    MailStore::Transaction transaction(store_);
    // Rows already here as the file has them are not written again: a file
    // from another computer mostly repeats what this one has.
    QHash<QString, QString> labelColors;
    for (const MailLabel &l : store_.labels()) labelColors.insert(l.name, l.colorHex);
    for (const QVariantMap &l : dictionariesIn(backup, "labels")) {
      const auto name = stringIn(l, "name");
      if (!name || name->isEmpty()) continue;
      // A label without a colour gets this grey, and the comparison below uses it too, so such a
      // label is not rewritten on each pass.
      const QString color = stringIn(l, "color").value_or(QStringLiteral("#888888"));
      if (const auto it = labelColors.constFind(*name); it != labelColors.constEnd() && *it == color) continue;
      store_.putLabel(*name, color);
    }
    QHash<QString, std::optional<QString>> pinNames;
    for (const auto &[name, addr] : store_.pins()) pinNames.insert(addr, name);
    for (const QVariantMap &p : dictionariesIn(backup, "pins")) {
      const auto email = stringIn(p, "email");
      if (!email || email->isEmpty()) continue;
      const auto name = stringIn(p, "name");
      const QString address = email->toLower();
      // An empty name means none, the reverse of what payload() writes for an unnamed pin; left as
      // "", it would never equal a stored pin without a name.
      const std::optional<QString> kept = name && !name->isEmpty() ? name : std::nullopt;
      if (const auto it = pinNames.constFind(address); it != pinNames.constEnd() && *it == kept) continue;
      store_.mergePin(address, kept);
    }
    QHash<QString, qint64> ruleCategories;
    for (const QVariantMap &r : store_.senderRuleRows())
      ruleCategories.insert(r.value(QStringLiteral("addr")).toString(), r.value(QStringLiteral("category")).toLongLong());
    for (const QVariantMap &r : dictionariesIn(backup, "rules")) {
      const auto addr = stringIn(r, "addr");
      if (!addr || addr->isEmpty()) continue;
      const QVariant c = r.value(QStringLiteral("category"));
      // A category that is missing or not an integer counts as 0, and the rule is still stored.
      const bool integral = c.typeId() == QMetaType::LongLong || c.typeId() == QMetaType::Int;
      const qint64 category = integral ? c.toLongLong() : 0;
      if (const auto it = ruleCategories.constFind(*addr); it != ruleCategories.constEnd() && *it == category) continue;
      store_.putSenderRule(*addr, category);
    }
    if (const auto it = backup.constFind(QStringLiteral("mailRules"));
        it != backup.constEnd() && it->typeId() == QMetaType::QByteArray) {
      // An empty or unreadable rule list is ignored, so a file without rules does not replace the
      // ones here.
      const QJsonDocument doc = QJsonDocument::fromJson(it->toByteArray());
      if (doc.isArray())
        if (const auto rules = rulesFromJSON(doc.array()); rules && !rules->isEmpty()) store_.saveRules(*rules);
    }
    // The file carries no blocking times, so all its entries get this one moment.
    const double blockedAt = now();
    for (const QVariantMap &b : dictionariesIn(backup, "blocked")) {
      const auto email = stringIn(b, "email");
      if (!email || email->isEmpty()) continue;
      const auto name = stringIn(b, "name");
      store_.putBlocked(email->toLower(), name && !name->isEmpty() ? name : std::nullopt, blockedAt);
    }
    // The block ends right after this, which closes the transaction before applySnoozes() opens
    // its own.
    transaction.commit();
  }

  QJsonArray pending;
  for (const QVariantMap &s : dictionariesIn(backup, "snoozes")) {
    const auto mid = stringIn(s, "mid");
    const QVariant until = s.value(QStringLiteral("until"));
    // Both fields must be present and of the right type. Infinity and NaN are refused because JSON
    // cannot express them.
    if (!mid || until.typeId() != QMetaType::Double || !std::isfinite(until.toDouble())) continue;
    pending.append(QJsonObject{{QStringLiteral("mid"), *mid}, {QStringLiteral("until"), until.toDouble()}});
  }
  // Live, the snoozes whose messages are here apply at once and only the
  // others are stored to wait; thousands of them written out and read back
  // cost more than the rest of the pass.
  if (live) pending = applySnoozes(pending);
  // Replaces the list an earlier file left waiting, with an empty array when nothing has to wait.
  // After a restore all the snoozes are in it, for applyPendingSnoozes() to work through.
  defaults_->setValue(QLatin1String(kPendingSnoozesKey),
                      QString::fromUtf8(QJsonDocument(pending).toJson(QJsonDocument::Compact)));
  defaults_->sync();

  // A restore skips the hooks, as its caller starts the program again.
  if (live) {
    if (hooks_.reloadSettings) hooks_.reloadSettings();
    if (hooks_.scheduleChange) hooks_.scheduleChange();
  }
}

// Tries the waiting snoozes again, for messages that have come in since. Missing or unreadable
// text, or an empty list, ends the call without touching the store.
void CloudBackup::applyPendingSnoozes() {
  const QVariant stored = defaults_->value(QLatin1String(kPendingSnoozesKey));
  if (stored.typeId() != QMetaType::QString) return;
  const QJsonDocument doc = QJsonDocument::fromJson(stored.toString().toUtf8());
  if (!doc.isArray() || doc.array().isEmpty()) return;
  const QJsonArray kept = applySnoozes(doc.array());
  if (kept == doc.array()) return; // nothing changed: the settings file stays as it is
  defaults_->setValue(QLatin1String(kPendingSnoozesKey),
                      QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact)));
  defaults_->sync();
}

// Sorts the entries three ways: ended or malformed ones are dropped, those whose message is here
// are snoozed, and the rest are returned unchanged and in order. That lets applyPendingSnoozes()
// compare the result with its input to see whether anything happened.
QJsonArray CloudBackup::applySnoozes(const QJsonArray &pending) {
  const double current = now();
  struct Waiting {
    QJsonObject entry;
    QString mid;
    double until;
  };
  QList<Waiting> waiting;
  QStringList asked;
  for (const QJsonValue &e : pending) {
    const QJsonObject o = e.toObject();
    if (!o.value(QStringLiteral("mid")).isString() || !o.value(QStringLiteral("until")).isDouble()) continue;
    const QString mid = o.value(QStringLiteral("mid")).toString();
    const double until = o.value(QStringLiteral("until")).toDouble();
    // At a current time of 1000 an entry until 1000 is dropped and one until 1001 goes on.
    if (!(until > current)) continue; // ended before its message came
    waiting.append({o, mid, until});
    asked << mid;
  }
  // One question for all the ids together, instead of one for each snooze.
  const QSet<QString> here = store_.presentMessageIDs(asked);
  QJsonArray kept;
  QList<QPair<QString, double>> due;
  for (const Waiting &w : waiting) {
    if (here.contains(w.mid)) due.append({w.mid, w.until});
    else kept.append(w.entry);
  }
  if (!due.isEmpty()) {
    // One commit for them all: a backup can carry thousands.
    MailStore::Transaction transaction(store_);
    for (const auto &[mid, until] : due) store_.snoozeMessageID(mid, until);
    transaction.commit();
  }
  return kept;
}

bool CloudBackup::restore() {
  const auto file = readFile();
  if (!file) return false;
  // Not live, so every snooze is stored to wait and no hook is called.
  apply(*file, false);
  // Noting the file's own date keeps live sync from applying the same file again after the
  // restart. A file without a date is noted with the present time.
  storeDate(kAppliedKey, dateIn(*file, "date").value_or(PropertyListDate::fromUnixSeconds(now()).seconds));
  defaults_->sync();
  return true;
}

} // namespace quirn
