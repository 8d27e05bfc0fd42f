#pragma once

#include "model/account.h"

#include <QDBusConnection>
#include <QList>
#include <QString>

#include <optional>

namespace quirn {

// Mail accounts the user already set up on this computer, offered for
// import with one click. Addresses, types and descriptions only: passwords
// are never read.
namespace SystemAccountsImport {

struct Found {
  QString email;               // trimmed; always holds "@"; letter case as stored
  QString kind;                // the account type identifier as stored, or empty
  std::optional<QString> name; // the account's description, when there is one
  bool operator==(const Found &) const = default;
};
size_t qHash(const Found &f, size_t seed = 0);

struct Result {
  enum class Status { found, needsPermission };
  Status status = Status::found;
  QList<Found> found;
  bool operator==(const Result &) const = default;
};

// Reads an accounts database (tables ZACCOUNT and ZACCOUNTTYPE) read-only,
// without locking it or reading its journal. A file that cannot be read,
// opened or queried gives needsPermission.
Result scan(const QString &databasePath);

// The desktop's online accounts that have mail (GNOME Online Accounts over
// D-Bus); where that service is not running nothing is found, and a call it
// refuses (access denied) gives needsPermission.
Result scanOnlineAccounts(const QDBusConnection &bus = QDBusConnection::sessionBus());

// The provider for an account type identifier; unknown types go by the
// address's domain.
ProviderKind kindForType(const QString &address, const QString &type);

} // namespace SystemAccountsImport

} // namespace quirn
