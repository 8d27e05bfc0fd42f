/*
 * Collects mail accounts from two sources, an accounts database and GNOME Online Accounts on
 * D-Bus, into the same kind of result. Each scan turns what it reads into rows and hands them to
 * collect, which filters them and drops repeated addresses using a set that lives for that one
 * scan. A scan that finds nothing still has the status found, with an empty list, so callers have
 * to check both. kindForType can then map a found account's type and address to a provider.
 */
#include "accounts/system_accounts_import.h"

#include "accounts/provider_presets.h"
#include "store/system_accounts_file.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QVariantMap>

namespace quirn::SystemAccountsImport {

namespace {

using Row = SystemAccountsFile::Row;

bool containsAny(const QString &text, std::initializer_list<const char *> words) {
  for (const char *w : words)
    if (text.contains(QLatin1String(w))) return true;
  return false;
}

// Keeps mail accounts only (unless the source already vouches for that),
// first row of each address, in row order.
void collect(const Row &row, bool checkType, QSet<QString> &seen, QList<Found> &out) {
  if (!row.username) return;
  const QString email = row.username->trimmed();
  if (!email.contains(QLatin1Char('@'))) return;
  if (checkType) {
    const QString type = row.type.toLower();
    // The words are matched anywhere in the lower-cased type, so "com.example.IMAP" passes. A row
    // with an empty type is kept, since nothing in it says that it is not mail.
    if (!type.isEmpty() && !containsAny(type, {"imap", "google", "yahoo", "aol", "exchange", "hotmail", "icloud",
                                              "appleaccount", "mobileme"}))
      return;
  }
  const QString key = email.toLower();
  if (seen.contains(key)) return;
  seen.insert(key);
  out.append(Found{email, row.type, row.description});
}

Result needsPermission() { return Result{Result::Status::needsPermission, {}}; }

} // namespace

// Hashing has_value() separates a missing name from an empty one, which operator== also treats as
// different. Fields hashed here must also be compared there, or equal values could land in
// different buckets of a set.
size_t qHash(const Found &f, size_t seed) {
  return qHashMulti(seed, f.email, f.kind, f.name.value_or(QString()), f.name.has_value());
}

Result scan(const QString &databasePath) {
  const QFileInfo info(databasePath);
  // A missing file or a folder is answered like a file without read access.
  if (!info.isFile() || !info.isReadable()) return needsPermission();

  const std::optional<QList<SystemAccountsFile::Row>> rows = SystemAccountsFile::read(info.absoluteFilePath());
  // nullopt means the read failed. An empty list is a success and leads to the status found with
  // no accounts.
  if (!rows) return needsPermission();
  Result result;
  QSet<QString> seen;
  for (const SystemAccountsFile::Row &row : *rows) collect(row, true, seen, result.found);
  return result;
}

Result scanOnlineAccounts(const QDBusConnection &bus) {
  static const QString service = QStringLiteral("org.gnome.OnlineAccounts");
  Result result;
  // A method call can make the bus start a service, so registration is checked first and a desktop
  // without it returns at once.
  if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service)) return result;

  QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/gnome/OnlineAccounts"),
                                                     QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                                     QStringLiteral("GetManagedObjects"));
  // Blocks the calling thread for up to 5 seconds. A time-out arrives as an error other than
  // AccessDenied and so ends in an empty result.
  const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
  // A bus policy or a sandbox that refuses the call is the desktop's way of
  // withholding permission; the user can grant it and ask again.
  if (reply.type() == QDBusMessage::ErrorMessage &&
      reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.AccessDenied"))
    return needsPermission();
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return result;
  const QVariant first = reply.arguments().constFirst();
  if (!first.canConvert<QDBusArgument>()) return result;
  // Keep this const: on a non-const QDBusArgument, calls such as beginMapEntry and endMap would
  // pick the overloads meant for writing.
  const QDBusArgument arg = first.value<QDBusArgument>();
  // The loops below read without further type checks, so the signature has to match exactly:
  // object paths, each with interfaces, each with named properties.
  if (arg.currentSignature() != QLatin1String("a{oa{sa{sv}}}")) return result;

  // object path -> interface -> properties, in path order
  QMap<QString, QMap<QString, QVariantMap>> objects;
  // The argument is a stream read in order. Each key comes before its value, and each begin call
  // needs its end call before the outer level can go on.
  arg.beginMap();
  while (!arg.atEnd()) {
    QDBusObjectPath path;
    QMap<QString, QVariantMap> interfaces;
    arg.beginMapEntry();
    arg >> path;
    arg.beginMap();
    while (!arg.atEnd()) {
      QString name;
      QVariantMap props;
      arg.beginMapEntry();
      arg >> name >> props;
      arg.endMapEntry();
      interfaces.insert(name, props);
    }
    arg.endMap();
    arg.endMapEntry();
    objects.insert(path.path(), interfaces);
  }
  arg.endMap();

  QSet<QString> seen;
  for (const auto &interfaces : std::as_const(objects)) {
    const auto mail = interfaces.constFind(QStringLiteral("org.gnome.OnlineAccounts.Mail"));
    if (mail == interfaces.constEnd()) continue;
    // Without the Account interface this is an empty map: MailDisabled reads as false, the name
    // stays unset and the type is empty, and the address is still collected.
    const QVariantMap account = interfaces.value(QStringLiteral("org.gnome.OnlineAccounts.Account"));
    if (account.value(QStringLiteral("MailDisabled")).toBool()) continue;
    const QVariant address = mail->value(QStringLiteral("EmailAddress"));
    if (address.typeId() != QMetaType::QString) continue;
    const QVariant provider = account.value(QStringLiteral("ProviderName"));
    Row row{address.toString(),
            provider.typeId() == QMetaType::QString ? std::optional<QString>(provider.toString()) : std::nullopt,
            account.value(QStringLiteral("ProviderType")).toString()};
    // The Mail interface already says it is a mail account.
    collect(row, false, seen, result.found);
  }
  return result;
}

ProviderKind kindForType(const QString &address, const QString &type) {
  const QString t = type.toLower();
  if (t.contains(QLatin1String("google"))) return ProviderKind::gmail;
  if (t.contains(QLatin1String("yahoo"))) return ProviderKind::yahoo;
  if (t.contains(QLatin1String("aol"))) return ProviderKind::aol;
  // The online-accounts service names Microsoft's mail "ms_graph" and "windows_live".
  if (containsAny(t, {"hotmail", "exchange", "outlook", "ms_graph", "windows_live"})) return ProviderKind::outlook;
  if (containsAny(t, {"apple", "icloud", "mobileme"})) return ProviderKind::icloud;
  return ProviderPresets::presetForEmail(address).provider;
}

} // namespace quirn::SystemAccountsImport
