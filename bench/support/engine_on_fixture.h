#pragma once
// The benches that drive the shared engine over a generated store: a fresh
// copy of the cached fixture as the data folder, settings of their own, the
// list indexes the program makes, and no session bus for the badge or sleep.

#include "accounts/account_store.h"
#include "bench/store_fixture/fixture_gen.h"
#include "engine/mail_engine.h"
#include "store/mail_store.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QString>

namespace quirn::bench {

// Before the application object: no display needed, and no keyring.
inline void prepareEnvironment() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QUIRN_KEYCHAIN_BACKEND", "memory");
}

// The database's path, or empty when the fixture could not be made. `name`
// names the bench's folders; `cached` the fixture's cache entry.
inline QString engineOnFixture(const QString &name, const QString &cached, const fixture::Options &o) {
  QCoreApplication::setOrganizationName("Quirn");
  QCoreApplication::setApplicationName("Quirn");
  const QString work = fixture::benchFixtureRoot() + "/" + name + "-data";
  QDir(work).removeRecursively();
  const QString db = fixture::cachedFixtureCopy(cached, name + "-data/Quirn", o);
  if (db.isEmpty()) return {};
  qputenv("XDG_DATA_HOME", QFile::encodeName(work));
  const QString config = fixture::benchFixtureRoot() + "/" + name + "-config";
  QDir(config).removeRecursively();
  QDir().mkpath(config);
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
  MailStore::makeListIndexes(db);
  MailEngine &engine = MailEngine::shared();
  engine.setBadgeBus(QDBusConnection(QStringLiteral("bench-no-bus")));
  engine.setSleepBus(QDBusConnection(QStringLiteral("bench-no-bus")));
  engine.setAccounts(AccountStore::shared().accounts());
  return db;
}

}  // namespace quirn::bench
