/*
 * Builds a mail engine over a database of its own and gives tests short ways to fill and read that
 * database. The constructor opens the store and makes the accounts, then restart() builds an
 * engine and hands it both. The sync factory files each FakeSync it makes under its account id,
 * which is where sync() looks it up. The store outlives each engine, so rows written by put() or
 * setSnooze() are still there after a restart.
 */
#include "support/engine_world.h"

#include "support/test_env.h"

#include <QCoreApplication>

namespace quirn::test {

Account makeAccount(const QString &id, const QString &email, bool enabled) {
  Account a;
  a.id = id;
  a.email = email;
  a.displayName = id;
  a.enabled = enabled;
  a.imap = {"127.0.0.1", 993, ConnectionSecurity::tls};
  a.smtp = {"127.0.0.1", 465, ConnectionSecurity::tls};
  a.username = email;
  return a;
}

EngineWorld::EngineWorld(const QString &name, QStringList accountIDs) {
  dbPath = freshDir(name) + "/mail.sqlite";
  store = std::make_unique<MailStore>(dbPath);
  int n = 0;
  for (const QString &id : accountIDs) accounts << makeAccount(id, QString("user%1@example.test").arg(++n));
  restart();
}

void EngineWorld::restart() {
  // The old engine must go before the new one is built: assignment alone would construct the
  // second while the first still held the store.
  engine.reset();
  syncs.clear();
  engine = std::make_unique<MailEngine>(clock, &services);
  engine->setStore(store.get());
  // No bus: tests never signal the machine's session or system bus.
  engine->setBadgeBus(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
  engine->setSleepBus(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
  engine->setAccounts(accounts);
  // The factory captures this, so the world must stay at its address while the engine lives.
  engine->setSyncFactory([this](const Account &a) {
    auto s = std::make_shared<FakeSync>(store.get());
    syncs[a.id] = s;
    return s;
  });
}

MailMessage EngineWorld::put(const QString &account, const QString &folder, qint64 uid, const QString &subject,
                             FolderRole role, const std::function<void(MailMessage &)> &tweak) {
  MailMessage m;
  m.account = account;
  m.folder = folder;
  m.uid = uid;
  // The id has the shape FakeSync::moveToRole writes when it re-keys a row, for example
  // "acct1|INBOX|1".
  m.id = account + "|" + folder + "|" + QString::number(uid);
  m.messageID = QString("<%1.%2.%3@example.test>").arg(account, folder).arg(uid);
  m.threadID = subject;
  m.subject = subject;
  m.from = Address{QString("Sender"), "sender@example.test"};
  m.date = clock.now().addSecs(-3600);
  m.folderRole = role;
  if (tweak) tweak(m);
  store->upsertMessages(m);
  return *store->message(m.id);
}

void EngineWorld::setSnooze(const QString &id, const QDateTime &until) {
  store->run("UPDATE messages SET snooze_until=? WHERE id=?", {toUnixSeconds(until), id});
}

QStringList EngineWorld::subjects(const QList<MailMessage> &rows) const {
  QStringList out;
  for (const MailMessage &m : rows) out << m.subject;
  // Sorted, so that comparisons don't depend on the order of the rows.
  out.sort();
  return out;
}

void EngineWorld::settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace quirn::test
