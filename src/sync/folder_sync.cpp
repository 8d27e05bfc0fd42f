// One folder brought into step with the store: UIDVALIDITY, the window of
// kept UIDs, vanished rows, flags, new headers, Gmail's categories and tabs.

#include "sync/account_sync.h"

#include "protocols/mail_net_error.h"
#include "store/mail_store.h"
#include "sync/ingest.h"
#include "sync/sync_util.h"
#include "sync/sync_loop.h"

#include <algorithm>
#include <future>

namespace quirn {

namespace {

constexpr int kFlagChunk = 500;
constexpr int kHeaderChunk = 150;
constexpr int kFallbackHighest = 50;
constexpr double kFreshSeconds = 21600;
constexpr int kPrefetchBodies = 5;

const char *kContactSQL =
    "INSERT INTO contacts(addr, name, received, sent, last) VALUES(?, ?, ?, ?, ?)\n"
    "ON CONFLICT(addr) DO UPDATE SET name=COALESCE(NULLIF(excluded.name, ''), contacts.name),\n"
    "  received=contacts.received + excluded.received, sent=contacts.sent + excluded.sent, "
    "last=MAX(contacts.last, excluded.last)";

QString tabSearchWord(MailTab tab) {
  switch (tab) {
  case MailTab::promotions:
    return QStringLiteral("promotions");
  case MailTab::social:
    return QStringLiteral("social");
  case MailTab::updates:
    return QStringLiteral("updates");
  case MailTab::forums:
    return QStringLiteral("forums");
  default:
    return {};
  }
}

} // namespace

void AccountSync::syncFolder(const QString &path, FolderRole role, int limit, bool useRoleLimit) {
  const int cap = useRoleLimit ? roleLimit(role) : limit;
  const bool gmail = m_account.isGmail();
  // Only a later pass of the inbox looks at the new rows (rules, bodies).
  const bool wantRows = role == FolderRole::inbox && m_firstSyncDone;
  QList<MailMessage> stored;
  withClient(Connection::client, [&](ImapSession &s) { stored = folderJob(s, path, role, cap, gmail, wantRows); });
  if (!wantRows) return;
  prefetchAndAnnounce(applyRules(stored));
}

QList<MailMessage> AccountSync::folderJob(ImapSession &s, const QString &path, FolderRole role, int cap,
                                          bool isGmail, bool wantRows) {
  MailStore &store = *m_store;
  const QString account = m_account.id;
  const SelectedStatus status = s.select(path, false);

  for (const MailFolder &f : store.folders(account)) {
    if (f.path == path && f.uidValidity != 0 && f.uidValidity != status.uidValidity) {
      store.deleteFolderMessages(account, path);
      break;
    }
  }

  const QList<qint64> localList =
      store.queryUIDs(QStringLiteral("SELECT uid FROM messages WHERE account=? AND folder=?"), {account, path});
  QSet<qint64> local(localList.begin(), localList.end());

  const QString folderUpdate =
      QStringLiteral("UPDATE folders SET uidvalidity=?, highest_uid=? WHERE account=? AND path=?");
  if (status.exists == 0) {
    if (!local.isEmpty()) store.deleteFolderMessages(account, path);
    store.run(folderUpdate, {status.uidValidity, qint64(0), account, path});
    return {};
  }

  QList<qint64> since =
      s.uidSearch(QStringLiteral("SINCE ") + searchSinceDate(m_clock->wallNow().toLocalTime().date(), role));
  std::sort(since.begin(), since.end());
  QList<qint64> candidates = since;
  if (since.size() < kFallbackHighest) {
    QList<qint64> all = s.uidSearch(QStringLiteral("ALL"));
    std::sort(all.begin(), all.end());
    candidates += all.mid(std::max<qsizetype>(0, all.size() - kFallbackHighest));
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  }
  const QList<qint64> kept =
      cap < candidates.size() ? candidates.mid(candidates.size() - std::max(cap, 0)) : candidates;
  const qint64 low = kept.isEmpty() ? 0 : kept.first();
  const QSet<qint64> keptSet(kept.begin(), kept.end());

  // Stored UIDs outside the kept set are removed only once the server says it
  // no longer has them: mail that is merely old (moved in from elsewhere, or
  // pushed out by the cap) stays.
  QList<qint64> outside;
  for (qint64 uid : local)
    if (uid >= low && !keptSet.contains(uid)) outside << uid;
  std::sort(outside.begin(), outside.end());
  QList<qint64> retained;
  if (!outside.isEmpty()) {
    QSet<qint64> still;
    for (const QList<qint64> &chunk : uidChunks(kFlagChunk, outside)) {
      const QList<qint64> found = s.uidSearch(QStringLiteral("UID ") + uidSetText(chunk));
      for (qint64 uid : found) still.insert(uid);
    }
    QList<qint64> gone;
    for (qint64 uid : outside) (still.contains(uid) ? retained : gone) << uid;
    if (!gone.isEmpty()) {
      MailStore::Transaction t(store);
      for (qint64 uid : gone) store.deleteMessage(messageKey(account, path, uid));
      t.commit();
      for (qint64 uid : gone) local.remove(uid);
    }
  }

  QList<qint64> known;
  for (qint64 uid : kept)
    if (local.contains(uid)) known << uid;
  known += retained;
  std::sort(known.begin(), known.end());
  for (const QList<qint64> &chunk : uidChunks(kFlagChunk, known)) {
    const QList<FetchedMessage> fetched = s.fetchFlags(chunk);
    MailStore::Transaction t(store);
    for (const FetchedMessage &f : fetched) {
      QSet<QString> flags;
      for (const QString &flag : f.flags) flags.insert(flag.toLower());
      const QString id = messageKey(account, path, f.uid);
      store.run(QStringLiteral("UPDATE messages SET seen=? WHERE id=?"), {flags.contains("\\seen"), id});
      store.run(QStringLiteral("UPDATE messages SET flagged=? WHERE id=?"), {flags.contains("\\flagged"), id});
      store.run(QStringLiteral("UPDATE messages SET answered=? WHERE id=?"), {flags.contains("\\answered"), id});
    }
    t.commit();
  }

  QList<qint64> fresh;
  for (qint64 uid : kept)
    if (!local.contains(uid)) fresh << uid;
  std::sort(fresh.begin(), fresh.end(), std::greater<>());
  QList<MailMessage> stored;
  // Sender facts asked once per address and folder: the same senders recur
  // across a folder, and nothing in this job changes their answers.
  const SenderFacts storeFacts = senderFacts();
  QHash<QString, std::optional<MailCategory>> categories;
  QHash<QString, bool> wroteTo;
  SenderFacts facts;
  facts.senderCategory = [&](const QString &a) {
    auto it = categories.constFind(a);
    if (it == categories.constEnd()) it = categories.insert(a, storeFacts.senderCategory(a));
    return *it;
  };
  facts.userWroteTo = [&](const QString &a) {
    auto it = wroteTo.constFind(a);
    if (it == wroteTo.constEnd()) it = wroteTo.insert(a, storeFacts.userWroteTo(a));
    return *it;
  };
  const QDateTime now = m_clock->wallNow();
  auto decode = [&](const QString &n) { return s.decodeMailboxName(n); };
  const bool announceChunks = fresh.size() > kHeaderChunk;
  // Each chunk is built and written (one transaction) on a helper thread
  // while this one fetches the next: the server's time and ours overlap.
  // Chunks are written in order, one at a time.
  auto ingestChunk = [&](const QList<FetchedMessage> &fetched) {
    QList<MailMessage> built;
    built.reserve(fetched.size());
    for (const FetchedMessage &f : fetched) built << makeMessage(f, account, path, role, isGmail, facts, now, decode);
    store.upsertMessages(built);
    recordContacts(built, role);
    if (wantRows) stored += built;
    if (announceChunks) m_host->scheduleChange();
  };
  std::future<void> writing;
  for (const QList<qint64> &chunk : uidChunks(kHeaderChunk, fresh)) {
    QList<FetchedMessage> fetched = s.fetchHeaders(chunk);
    if (writing.valid()) writing.get();
    writing = std::async(std::launch::async, [&ingestChunk, f = std::move(fetched)] { ingestChunk(f); });
  }
  if (writing.valid()) writing.get();

  if (role == FolderRole::inbox && isGmail) gmailPasses(s, path, kept, fresh);

  // The stored rows replace the built values (categories, tabs and kept
  // labels of the steps above), read back in pieces of ids.
  for (qsizetype i = 0; wantRows && i < stored.size(); i += kFlagChunk) {
    const qsizetype n = std::min<qsizetype>(kFlagChunk, stored.size() - i);
    QList<MailStore::Value> ids;
    QStringList marks;
    for (qsizetype j = i; j < i + n; ++j) {
      ids << stored[j].id;
      marks << QStringLiteral("?");
    }
    QHash<QString, MailMessage> rows;
    for (const MailMessage &row : store.messagesForSQL(
             QStringLiteral("SELECT * FROM messages WHERE id IN (") + marks.join(',') + QLatin1Char(')'), ids))
      rows.insert(row.id, row);
    for (qsizetype j = i; j < i + n; ++j)
      if (auto it = rows.constFind(stored[j].id); it != rows.constEnd()) stored[j] = *it;
  }
  store.run(folderUpdate, {status.uidValidity, kept.isEmpty() ? qint64(0) : kept.last(), account, path});
  if (!wantRows) return {};
  return stored;
}

void AccountSync::recordContacts(const QList<MailMessage> &messages, FolderRole role) {
  if (role != FolderRole::inbox && role != FolderRole::sent) return;
  // One transaction of its own, after the messages' commit: a commit per
  // address would cost a disk flush each.
  MailStore::Transaction t(*m_store);
  for (const MailMessage &m : messages) {
    QList<Address> addresses;
    if (role == FolderRole::inbox)
      addresses << m.from;
    else
      addresses << m.to << m.cc;
    const bool received = role == FolderRole::inbox;
    for (const Address &a : addresses) {
      const QString addr = a.email.toLower();
      if (!addr.contains(QLatin1Char('@'))) continue;
      m_store->run(QString::fromLatin1(kContactSQL),
                   {addr, a.name.value_or(QString()), qint64(received ? 1 : 0), qint64(received ? 0 : 1),
                    toUnixSeconds(m.date)});
    }
  }
  t.commit();
}

void AccountSync::gmailPasses(ImapSession &s, const QString &path, const QList<qint64> &kept,
                              const QList<qint64> &fresh) {
  MailStore &store = *m_store;
  const QString account = m_account.id;
  const QString kvInsert = QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES(?, ?)");

  // Categories: Gmail's own sorting demotes mail outside its primary category.
  const QString catKey = QStringLiteral("gmcat1:") + account;
  const bool catDone = store.kvValue(catKey).has_value();
  const QList<qint64> catList = catDone ? fresh : kept;
  if (!catList.isEmpty()) {
    try {
      const QList<qint64> found = s.uidSearch(QStringLiteral("X-GM-RAW \"-category:primary\""));
      const QSet<qint64> foundSet(found.begin(), found.end());
      MailStore::Transaction t(store);
      for (qint64 uid : catList) {
        if (!foundSet.contains(uid)) continue;
        const QString id = messageKey(account, path, uid);
        const std::optional<MailMessage> row = store.message(id);
        if (!row || row->category != MailCategory::important) continue;
        if (store.senderCategory(row->from.email) || store.sentCount(row->from.email)) continue;
        store.run(QStringLiteral("UPDATE messages SET category=? WHERE id=?"), {qint64(1), id});
      }
      t.commit();
    } catch (const MailNetError &) {
      // Best effort; the marker is written all the same.
    }
  }
  if (!catDone) store.run(kvInsert, {catKey, "done"});

  // Tabs: all four searches must succeed before anything is written.
  const QString tabKey = QStringLiteral("gmtab1:") + account;
  const bool tabDone = store.kvValue(tabKey).has_value();
  const QList<qint64> tabList = tabDone ? fresh : kept;
  if (tabList.isEmpty()) return;
  QHash<qint64, MailTab> tabs;
  try {
    for (MailTab tab : categoryTabs()) {
      const QList<qint64> found =
          s.uidSearch(QStringLiteral("X-GM-RAW \"category:") + tabSearchWord(tab) + QLatin1Char('"'));
      for (qint64 uid : found) tabs[uid] = tab;
    }
  } catch (const MailNetError &) {
    return;  // tried again on the next pass of the inbox
  }
  {
    MailStore::Transaction t(store);
    for (qint64 uid : tabList)
      store.run(QStringLiteral("UPDATE messages SET tab=? WHERE id=?"),
                {qint64(toRaw(tabs.value(uid, MailTab::none))), messageKey(account, path, uid)});
    t.commit();
  }
  if (!tabDone) store.run(kvInsert, {tabKey, "done"});
}

void AccountSync::prefetchAndAnnounce(const QList<MailMessage> &result) {
  const QDateTime cutoff = m_clock->wallNow().addSecs(-qint64(kFreshSeconds));
  QList<MailMessage> fresh;
  for (const MailMessage &m : result)
    if (!m.seen && m.date > cutoff) fresh << m;
  if (fresh.isEmpty()) return;

  for (qsizetype i = 0; i < std::min<qsizetype>(fresh.size(), kPrefetchBodies); ++i) {
    if (m_handshake.isStopped()) break;
    const MailMessage &m = fresh[i];
    if (const std::optional<QByteArray> cached = m_cache.read(m.id)) {
      if (!m.bodyLoaded) storeBody(m, *cached);
      continue;
    }
    try {
      std::optional<QByteArray> raw;
      withClient(Connection::reader, [&](ImapSession &s) { raw = fetchBodyJob(s, m); });
      if (raw) {
        m_cache.write(m.id, *raw);
        storeBody(m, *raw);
      }
    } catch (...) {
      // A body that cannot be had now is fetched later or on demand.
    }
  }

  m_host->scheduleChange();
  QList<MailMessage> rows;
  for (const MailMessage &m : fresh)
    if (std::optional<MailMessage> row = m_store->message(m.id)) rows << *row;
  if (!rows.isEmpty()) m_host->presentNewMail(rows);
}

} // namespace quirn
