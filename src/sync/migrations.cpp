// One-time passes that bring mail stored under older rules up to the
// current classification and index. A marker is written only once its
// statements succeeded, so a failed migration runs again on the next pass.
// An account with no stored mail has nothing under older rules: its first
// pass records the migrations as done before it stores anything.

#include "sync/account_sync.h"

#include "model/classification.h"
#include "store/mail_store.h"

namespace quirn {

namespace {

bool writeMarker(MailStore &store, const QString &key) {
  return store.run(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES(?, ?)"), {key, "done"});
}

// Automated inbox mail not yet marked bulk becomes bulk and `other`, unless
// the user has a rule for the sender or has written to them.
bool reclassifyInbox(MailStore &store, const QString &account) {
  QList<QPair<QString, QString>> rows;
  const bool read = store.queryRows(
      QStringLiteral("SELECT id, from_addr FROM messages WHERE account=? AND folder_role='inbox' AND is_bulk=0"),
      {account}, [&](const MailStore::Row &r) {
        rows << qMakePair(r.string("id").value_or(QString()), r.string("from_addr").value_or(QString()));
      });
  if (!read) return false;
  MailStore::Transaction t(store);
  if (!t.began()) return false;
  bool ok = true;
  // The same senders recur across an inbox; the test reads only the address.
  QHash<QString, bool> noReply;
  for (const auto &[id, from] : rows) {
    auto it = noReply.constFind(from);
    if (it == noReply.constEnd()) it = noReply.insert(from, isNoReplyAddress(from));
    if (!*it) continue;
    if (store.senderCategory(from) || store.sentCount(from)) continue;
    ok &= store.run(QStringLiteral("UPDATE messages SET is_bulk=1, category=1 WHERE id=?"), {id});
  }
  if (!ok) {
    t.rollback();
    return false;
  }
  return t.commit();
}

// Bulk inbox mail without a tab gets one from its sender and subject.
bool reassignTabs(MailStore &store, const QString &account) {
  struct Row {
    QString id, from, subject;
    bool unsubscribe;
  };
  QList<Row> rows;
  const bool read = store.queryRows(
      QStringLiteral("SELECT id, from_addr, subject, list_unsub FROM messages WHERE account=? AND "
                     "folder_role='inbox' AND is_bulk=1 AND tab=0"),
      {account}, [&](const MailStore::Row &r) {
        rows.push_back({r.string("id").value_or(QString()), r.string("from_addr").value_or(QString()),
                        r.string("subject").value_or(QString()), r.string("list_unsub").has_value()});
      });
  if (!read) return false;
  MailStore::Transaction t(store);
  if (!t.began()) return false;
  bool ok = true;
  for (const Row &r : rows) {
    const MailTab tab = isListDomain(r.from, r.subject, std::nullopt, r.unsubscribe);
    ok &= store.run(QStringLiteral("UPDATE messages SET tab=? WHERE id=?"), {qint64(toRaw(tab)), r.id});
  }
  if (!ok) {
    t.rollback();
    return false;
  }
  return t.commit();
}

const char *const kMarkerPrefixes[] = {"reclassify1:", "tabs1:", "attachIndex1:", "bodyIndex1:"};

} // namespace

void AccountSync::markMigrationsDoneIfNoMail() {
  MailStore &store = *m_store;
  const QString account = m_account.id;
  MailStore::Transaction t(store);
  if (!t.began()) return;
  bool any = false;
  bool read = store.queryRowsWhile(QStringLiteral("SELECT 1 FROM messages WHERE account=? LIMIT 1"), {account},
                                   [&](const MailStore::Row &) {
                                     any = true;
                                     return false;
                                   });
  if (!read || any) return;
  bool ok = true;
  for (const char *prefix : kMarkerPrefixes) {
    // Gmail's own tab search leaves bulk mail it files under no tab at tab
    // none; the tab pass after the first sync is what gives those a tab.
    if (m_account.isGmail() && qstrcmp(prefix, "tabs1:") == 0) continue;
    const QString key = QLatin1String(prefix) + account;
    if (!store.kvValue(key)) ok &= writeMarker(store, key);
  }
  if (ok)
    t.commit();
  else
    t.rollback();
}

void AccountSync::runMigrations() {
  MailStore &store = *m_store;
  const QString account = m_account.id;

  const QString reclassifyKey = QStringLiteral("reclassify1:") + account;
  if (!store.kvValue(reclassifyKey) && reclassifyInbox(store, account)) writeMarker(store, reclassifyKey);

  const QString tabsKey = QStringLiteral("tabs1:") + account;
  if (!store.kvValue(tabsKey) && reassignTabs(store, account)) writeMarker(store, tabsKey);

  // Older versions wrote a body and its full-text row in two steps: a crash
  // between them left a loaded body that search never found. Index those
  // again once, from the cached message where there is one.
  const QString bodyIndexKey = QStringLiteral("bodyIndex1:") + account;
  if (!store.kvValue(bodyIndexKey)) {
    for (const QString &id : store.loadedBodiesMissingFromIndex(account)) {
      const std::optional<MailMessage> row = store.message(id);
      if (!row) continue;
      if (const std::optional<QByteArray> cached = m_cache.read(id))
        storeBody(*row, *cached);
      else
        store.reindexStoredBody(id);
    }
    writeMarker(store, bodyIndexKey);
  }

  const QString indexKey = QStringLiteral("attachIndex1:") + account;
  if (store.kvValue(indexKey)) return;
  bool read = true;
  QStringList ids;
  read = store.queryRows(QStringLiteral("SELECT id FROM messages WHERE account=? AND body_loaded=1 AND "
                                        "has_attachments=1 ORDER BY date DESC LIMIT 400"),
                         {account}, [&](const MailStore::Row &r) { ids << r.string("id").value_or(QString()); });
  if (!read) return;
  // Written before the re-index runs: one that is cut short by the end of the
  // program is not repeated.
  if (!writeMarker(store, indexKey)) return;
  if (ids.isEmpty() || m_reindexThread.joinable()) return;
  m_reindexThread = std::thread([this, ids] { reindexCachedBodies(ids); });
}

} // namespace quirn
