/*
 * Runs the seeding tool as a child process on a fresh data folder, then combines the JSON manifest
 * it prints with the accounts file it leaves into one SeededFolder. Failures are recorded as
 * expectations, so the function still returns whatever it could read.
 */
#include "support/mcp_fixture.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>

namespace quirn::test {

QString mcpServerPath() { return binaryDir() + "/src/mcp_server/quirn-mcp"; }

SeededFolder seedMailFolder(const QString &name, int fillers) {
  SeededFolder f;
  f.dataHome = freshDir(name);
  f.database = f.dataHome + "/Quirn/mail.sqlite";
  QProcess seed;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_DATA_HOME", f.dataHome);
  seed.setProcessEnvironment(env);
  seed.start(binaryDir() + "/tools/mcp-seed-store",
             {"--fixture", sourceDir() + "/tests/fixtures/mcp_server/seed-mail.json", "--fillers",
              QString::number(fillers)});
  EXPECT_TRUE(seed.waitForFinished(60000));
  EXPECT_EQ(seed.exitCode(), 0) << seed.readAllStandardError().constData();
  const QJsonObject manifest = QJsonDocument::fromJson(seed.readAllStandardOutput()).object();
  f.dates = manifest.value("dates").toObject();
  f.now = manifest.value("now").toDouble();
  // A missing or unreadable accounts file becomes an empty list, which the size check below then
  // reports.
  f.accounts = AccountFile::loadFrom(f.dataHome + "/Quirn/accounts.json").value_or(QList<Account>{});
  EXPECT_EQ(f.accounts.size(), 2);
  return f;
}

} // namespace quirn::test
