#pragma once

// Seeded data folders and the server executable for the MCP tests.

#include "model/account.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace quirn::test {

struct SeededFolder {
  QString dataHome;   // what XDG_DATA_HOME points at
  QString database;   // <dataHome>/Quirn/mail.sqlite
  QJsonObject dates;  // message id -> stored date (Unix seconds)
  double now = 0;     // the seed's "now"
  QList<Account> accounts;
};

// A fresh folder filled by mcp-seed-store from tests/fixtures/mcp_server/seed-mail.json.
SeededFolder seedMailFolder(const QString &name, int fillers = 0);

QString mcpServerPath();

} // namespace quirn::test
