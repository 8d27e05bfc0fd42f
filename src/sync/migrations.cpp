// One-time passes that bring mail stored under older rules up to the
// current classification and index. A marker is written only once its
// statements succeeded, so a failed migration runs again on the next pass.
// An account with no stored mail has nothing under older rules: its first
// pass records the migrations as done before it stores anything.

#include "sync/account_sync.h"

#include "store/mail_store.h"

namespace quirn {

namespace {

bool writeMarker(MailStore &store, const QString &key) { return store.setKVValue(key, QStringLiteral("done")); }

// The newest bodies with attachments whose text is indexed once more.
constexpr int kReindexedBodies = 400;

const char *const kMarkerPrefixes[] = {"reclassify1:", "tabs1:", "attachIndex1:", "bodyIndex1:"};

} // namespace

void AccountSync::markMigrationsDoneIfNoMail() {
  MailStore &store = *store_;
  const QString account = account_.id;
  MailStore::Transaction t(store);
  if (!t.began()) return;
  const std::optional<bool> any = store.hasMessages(account);
  if (!any || *any) return;
  bool ok = true;
  for (const char *prefix : kMarkerPrefixes) {
    // Gmail's own tab search leaves bulk mail it files under no tab at tab
    // none; the tab pass after the first sync is what gives those a tab.
    if (account_.isGmail() && qstrcmp(prefix, "tabs1:") == 0) continue;
    const QString key = QLatin1String(prefix) + account;
    if (!store.kvValue(key)) ok &= writeMarker(store, key);
  }
  if (ok)
    t.commit();
  else
    t.rollback();
}

void AccountSync::runMigrations() {
  MailStore &store = *store_;
  const QString account = account_.id;

  const QString reclassifyKey = QStringLiteral("reclassify1:") + account;
  if (!store.kvValue(reclassifyKey) && store.reclassifyInbox(account)) writeMarker(store, reclassifyKey);

  const QString tabsKey = QStringLiteral("tabs1:") + account;
  if (!store.kvValue(tabsKey) && store.reassignTabs(account)) writeMarker(store, tabsKey);

  // Older versions wrote a body and its full-text row in two steps: a crash
  // between them left a loaded body that search never found. Index those
  // again once, from the cached message where there is one.
  const QString bodyIndexKey = QStringLiteral("bodyIndex1:") + account;
  if (!store.kvValue(bodyIndexKey)) {
    for (const QString &id : store.loadedBodiesMissingFromIndex(account)) {
      const std::optional<MailMessage> row = store.message(id);
      if (!row) continue;
      if (const std::optional<QByteArray> cached = cache_.read(id))
        storeBody(*row, *cached, true);
      else
        store.reindexStoredBody(id);
    }
    writeMarker(store, bodyIndexKey);
  }

  const QString indexKey = QStringLiteral("attachIndex1:") + account;
  if (store.kvValue(indexKey)) return;
  const std::optional<QStringList> found = store.loadedBodiesWithAttachments(account, kReindexedBodies);
  if (!found) return;
  const QStringList ids = *found;
  // Written before the re-index runs: one that is cut short by the end of the
  // program is not repeated.
  if (!writeMarker(store, indexKey)) return;
  if (ids.isEmpty() || reindexThread_.joinable()) return;
  reindexThread_ = std::thread([this, ids] { reindexCachedBodies(ids); });
}

} // namespace quirn
