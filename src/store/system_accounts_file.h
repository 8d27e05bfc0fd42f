#pragma once
// The accounts database another mail program on this computer keeps (tables
// ZACCOUNT and ZACCOUNTTYPE), read-only, without locking it or reading its
// journal. Addresses, types and descriptions only: passwords are never read.

#include <QList>
#include <QString>

#include <optional>

namespace quirn::SystemAccountsFile {

struct Row {
  std::optional<QString> username;
  std::optional<QString> description;
  QString type;
};

// The rows whose user name holds an "@", in the file's order; nullopt when
// the file cannot be opened or queried. A failing step ends the list there.
std::optional<QList<Row>> read(const QString &path);

}  // namespace quirn::SystemAccountsFile
