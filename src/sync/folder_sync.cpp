// One folder brought into step with the store: UIDVALIDITY, the window of
// kept UIDs, vanished rows, flags, new headers, Gmail's categories and tabs.

#include "sync/account_sync.h"

#include "protocols/mail_net_error.h"
#include "store/mail_store.h"
#include "sync/folder_window.h"
#include "sync/header_pipeline.h"
#include "sync/ingest.h"
#include "sync/sync_util.h"
#include "sync/sync_loop.h"

#include <algorithm>
#include <future>
#include <memory>

namespace quirn {

namespace {

constexpr int kFlagChunk = 500;
constexpr int kHeaderChunk = 150;
constexpr double kFreshSeconds = 21600;
constexpr int kPrefetchBodies = 5;
constexpr qint64 kHighestUID = 4294967295;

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
  syncFolderInPass(path, role, limit, useRoleLimit, nullptr);
}

void AccountSync::syncFolderInPass(const QString &path, FolderRole role, int limit, bool useRoleLimit,
                                   HeaderPipeline *pass) {
  const int cap = useRoleLimit ? roleLimit(role) : limit;
  const bool gmail = account_.isGmail();
  // Only a later pass of the inbox looks at the new rows (rules, bodies).
  const bool wantRows = role == FolderRole::inbox && firstSyncDone_;
  QList<MailMessage> stored;
  withClient(Connection::client, [&](IMAPSession &s) {
    if (pass) {
      stored = folderJob(s, path, role, cap, gmail, wantRows, *pass, false);
      return;
    }
    // A running full pass may still be writing this folder: its rows and its
    // folder state must be in the store before this job reads them.
    if (const std::shared_ptr<HeaderPipeline> running = passPipeline()) running->waitFor(path);
    HeaderPipeline own(kHeaderChunksPerWrite);
    stored = folderJob(s, path, role, cap, gmail, wantRows, own, true);
  });
  if (!wantRows) return;
  prefetchAndAnnounce(applyRules(stored));
}

QList<MailMessage> AccountSync::folderJob(IMAPSession &s, const QString &path, FolderRole role, int cap,
                                          bool isGmail, bool wantRows, HeaderPipeline &pipeline,
                                          bool ownPipeline) {
  StoredFolder folder = readStoredState(s, path, pipeline);
  if (role == FolderRole::inbox) {
    std::function<void()> selected;
    {
      std::lock_guard g(stateMutex_);
      lastInboxStatus_ = folder.status;
      if (!ownPipeline && folder.status.exists > 0) selected = std::exchange(inboxSelected_, nullptr);
    }
    if (selected) selected();
  }
  if (folder.status.exists == 0) {
    if (!folder.local.isEmpty()) resetFolder(account_.id, path);
    recordWindow(pipeline, path, folder.status.uidValidity, 0, ownPipeline);
    return {};
  }

  const QList<qint64> kept = searchWindow(s, role, cap);
  const QList<qint64> retained = dropVanished(s, path, kept, folder.local);

  QList<qint64> known;
  for (qint64 uid : kept)
    if (folder.local.contains(uid)) known << uid;
  known += retained;
  std::sort(known.begin(), known.end());
  refreshFlags(s, path, known);

  QList<qint64> fresh;
  for (qint64 uid : kept)
    if (!folder.local.contains(uid)) fresh << uid;
  std::sort(fresh.begin(), fresh.end(), std::greater<>());
  // What follows reads the new rows; in a full pass that reads nothing, the
  // writes go on while the next folder is fetched.
  const bool readsRows = wantRows || (role == FolderRole::inbox && isGmail);
  const bool settled = ownPipeline || readsRows;
  QList<MailMessage> stored = ingestHeaders(s, path, role, isGmail, wantRows, fresh, pipeline, settled);

  if (role == FolderRole::inbox && isGmail) gmailPasses(s, path, kept, fresh);
  if (wantRows) readBack(stored);
  recordWindow(pipeline, path, folder.status.uidValidity, kept.isEmpty() ? 0 : kept.last(), settled);
  if (!wantRows) return {};
  return stored;
}

AccountSync::StoredFolder AccountSync::readStoredState(IMAPSession &s, const QString &path,
                                                       HeaderPipeline &pipeline) {
  MailStore &store = *store_;
  const QString account = account_.id;
  // Rows of this folder still on their way to the store (a job run again
  // after a dropped connection) must be there before the stored UIDs are read.
  pipeline.settle(path);
  // The folder's stored state is read while the server answers the SELECT,
  // on a connection of its own: the store's may be busy with the previous
  // folders' rows, and what this folder had on its way is written by now.
  struct Read {
    QList<MailFolder> folders;
    QList<qint64> uids;
  };
  MailStore &reader = stateReader();
  std::future<Read> reading = std::async(std::launch::async, [&reader, account, path] {
    Read r;
    r.folders = reader.folders(account);
    r.uids = reader.folderUIDs(account, path);
    return r;
  });
  StoredFolder folder;
  folder.status = s.select(path, false);
  const Read read = reading.get();

  QList<qint64> localList = read.uids;
  for (const MailFolder &f : read.folders) {
    // 0 stands for "the server gave none": rows stored under no value, or
    // under a value the server no longer reports, may name other messages
    // now, so any difference starts the folder afresh.
    if (f.path == path && f.uidValidity != folder.status.uidValidity && !localList.isEmpty()) {
      resetFolder(account, path);
      localList.clear();  // every stored row of the folder is gone
      break;
    }
  }
  // Rows under numbers that are no UID (kept by earlier versions from a
  // hostile answer) would break every UID set sent for the folder.
  QList<qint64> notUIDs;
  for (qint64 uid : localList)
    if (uid < 1 || uid > kHighestUID) notUIDs << uid;
  if (!notUIDs.isEmpty()) {
    MailStore::Transaction t(store);
    for (qint64 uid : notUIDs) {
      store.deleteMessage(messageKey(account, path, uid));
      localList.removeAll(uid);
    }
    t.commit();
  }
  folder.local = QSet<qint64>(localList.begin(), localList.end());
  return folder;
}

MailStore &AccountSync::stateReader() {
  std::call_once(stateReaderOpened_, [this] { stateReader_ = store_->openReader(); });
  return stateReader_ ? *stateReader_ : *store_;
}

QList<qint64> AccountSync::searchWindow(IMAPSession &s, FolderRole role, int cap) {
  const QList<qint64> since =
      s.uidSearch(QStringLiteral("SINCE ") + searchSinceDate(clock_->wallNow().toLocalTime().date(), role));
  QList<qint64> all;
  if (windowNeedsAll(since.size())) all = s.uidSearch(QStringLiteral("ALL"));
  return chooseWindow(since, all, cap);
}

QList<qint64> AccountSync::dropVanished(IMAPSession &s, const QString &path, const QList<qint64> &kept,
                                        QSet<qint64> &local) {
  const QString account = account_.id;
  const qint64 low = kept.isEmpty() ? 0 : kept.first();
  const QSet<qint64> keptSet(kept.begin(), kept.end());
  // Rows below the window are checked from where the last pass's window
  // began, so a message expunged while it was the window's lowest goes too;
  // the first pass of a run checks every stored row once.
  qint64 from = 0;
  {
    std::lock_guard g(stateMutex_);
    if (const auto it = windowLows_.constFind(path); it != windowLows_.cend()) from = std::min(*it, low);
  }
  // Stored UIDs outside the kept set are removed only once the server says it
  // no longer has them: mail that is merely old (moved in from elsewhere, or
  // pushed out by the cap) stays.
  QList<qint64> outside;
  for (qint64 uid : local)
    if (uid >= from && !keptSet.contains(uid)) outside << uid;
  std::sort(outside.begin(), outside.end());
  QList<qint64> retained;
  const auto checked = [&] {
    std::lock_guard g(stateMutex_);
    windowLows_.insert(path, low);
  };
  if (outside.isEmpty()) {
    checked();
    return retained;
  }
  QSet<qint64> still;
  for (const QList<qint64> &chunk : uidChunks(kFlagChunk, outside)) {
    const QList<qint64> found = s.uidSearch(QStringLiteral("UID ") + uidSetText(chunk));
    for (qint64 uid : found) still.insert(uid);
  }
  QList<qint64> gone;
  for (qint64 uid : outside) (still.contains(uid) ? retained : gone) << uid;
  if (!gone.isEmpty()) {
    MailStore::Transaction t(*store_);
    for (qint64 uid : gone) store_->deleteMessage(messageKey(account, path, uid));
    t.commit();
    for (qint64 uid : gone) cache_.remove(messageKey(account, path, uid));
    for (qint64 uid : gone) local.remove(uid);
  }
  checked();
  return retained;
}

void AccountSync::refreshFlags(IMAPSession &s, const QString &path, const QList<qint64> &known) {
  for (const QList<qint64> &chunk : uidChunks(kFlagChunk, known)) {
    const QList<IMAPFetched> fetched = s.fetchFlags(chunk);
    MailStore::Transaction t(*store_);
    for (const IMAPFetched &f : fetched) {
      QSet<QString> flags;
      for (const QString &flag : f.flags) flags.insert(flag.toLower());
      store_->setServerFlags(messageKey(account_.id, path, f.uid), flags.contains("\\seen"),
                              flags.contains("\\flagged"), flags.contains("\\answered"));
    }
    t.commit();
  }
}

QList<MailMessage> AccountSync::ingestHeaders(IMAPSession &s, const QString &path, FolderRole role, bool isGmail,
                                              bool wantRows, const QList<qint64> &fresh, HeaderPipeline &pipeline,
                                              bool drain) {
  MailStore &store = *store_;
  // Everything the build and write stages need, owned by them: in a full
  // pass they may still be at work when this job has returned.
  struct Ingest {
    QString account, path;
    FolderRole role;
    bool isGmail, wantRows, announceChunks;
    QDateTime now;
    SenderFacts facts;
    QHash<QString, std::optional<MailCategory>> categories;
    QHash<QString, bool> wroteTo;
    QList<MailMessage> stored;
    ContactTally contacts;
    std::shared_ptr<EarlyBodies> early;  // told of the built rows when set
  };
  auto ingest = std::make_shared<Ingest>();
  ingest->account = account_.id;
  ingest->path = path;
  ingest->role = role;
  ingest->isGmail = isGmail;
  ingest->wantRows = wantRows;
  ingest->announceChunks = fresh.size() > kHeaderChunk;
  ingest->now = clock_->wallNow();
  if ((role == FolderRole::inbox || role == FolderRole::sent) && &pipeline == passPipeline().get())
    ingest->early = passEarlyBodies();
  // Sender facts asked once per address and folder: the same senders recur
  // across a folder, and nothing in this job changes their answers. A long
  // fetch reads them all at once, so that building rows never waits for the
  // store while it writes the chunks before.
  ingest->facts = senderFacts();
  if (role == FolderRole::inbox && fresh.size() > kHeaderChunk) {
    auto rules = std::make_shared<const QHash<QString, std::optional<MailCategory>>>(store.senderRules());
    auto wrote = std::make_shared<const QSet<QString>>(store.addressesWrittenTo());
    ingest->facts.senderCategory = [rules](const QString &a) { return rules->value(a.toLower(), std::nullopt); };
    ingest->facts.userWroteTo = [wrote](const QString &a) { return wrote->contains(a.toLower()); };
  }
  auto sink = std::make_shared<HeaderPipeline::Sink>();
  sink->folder = path;
  // Decoding a mailbox name uses nothing of the connection's state.
  const IMAPSession *session = &s;
  Ingest *in = ingest.get();
  sink->build = [ingest, session](const QList<IMAPFetched> &fetched) {
    Ingest &g = *ingest;
    SenderFacts facts;
    facts.senderCategory = [&g](const QString &a) {
      auto it = g.categories.constFind(a);
      if (it == g.categories.constEnd()) it = g.categories.insert(a, g.facts.senderCategory(a));
      return *it;
    };
    facts.userWroteTo = [&g](const QString &a) {
      auto it = g.wroteTo.constFind(a);
      if (it == g.wroteTo.constEnd()) it = g.wroteTo.insert(a, g.facts.userWroteTo(a));
      return *it;
    };
    auto decode = [session](const QString &n) { return session->decodeMailboxName(n); };
    BuiltChunk chunk;
    chunk.messages.reserve(fetched.size());
    for (const IMAPFetched &f : fetched)
      chunk.messages << makeMessage(f, g.account, g.path, g.role, g.isGmail, facts, g.now, decode);
    chunk.rows = MailStore::EncodedMessages(chunk.messages);
    if (g.early) {
      std::lock_guard lock(g.early->mutex);
      for (const MailMessage &m : chunk.messages)
        g.early->seen.push_back({m.id, m.folder, m.uid, m.size, m.date});
    }
    return chunk;
  };
  sink->write = [this, ingest](QList<BuiltChunk> &batch) {
    Ingest &g = *ingest;
    // Chunks that waited for the store go in together: a commit rewrites the
    // index pages and flushes the full-text index once per batch.
    MailStore::EncodedMessages rows;
    QList<MailMessage> built;
    for (BuiltChunk &c : batch) {
      rows.append(std::move(c.rows));
      built.append(std::move(c.messages));
    }
    {
      // The rows and the conversations they join change together.
      MailStore::Transaction t(*store_);
      store_->joinConversations(built, &rows);
      store_->upsertMessages(rows);
      t.commit();
    }
    g.contacts.add(built, g.role);
    if (g.wantRows) g.stored += built;
    if (g.announceChunks)
      for (qsizetype i = 0; i < batch.size(); ++i) host_->scheduleChange();
    // Handed back, for the pipeline to free away from the writer.
    batch.first().rows = std::move(rows);
    batch.first().messages = std::move(built);
  };
  // The folder's contacts are recorded once its rows are written: the same
  // senders recur across a folder, and their statements fold into one each.
  auto recordContacts = [this, ingest] { ingest->contacts.write(*store_); };
  try {
    s.fetchHeaderChunks(uidChunks(kHeaderChunk, fresh), [&](QList<IMAPFetched> f) {
      pipeline.push(sink, std::move(f));
    });
  } catch (...) {
    pipeline.then(recordContacts);  // for the rows that were fetched
    throw;
  }
  pipeline.then(recordContacts);
  if (drain) pipeline.drain();
  // Only a job that drained reads what the writes kept.
  return wantRows ? std::move(in->stored) : QList<MailMessage>();
}

void AccountSync::readBack(QList<MailMessage> &stored) {
  // The stored rows replace the built values (categories, tabs and kept
  // labels of the steps before), read back in pieces of ids.
  for (qsizetype i = 0; i < stored.size(); i += kFlagChunk) {
    const qsizetype n = std::min<qsizetype>(kFlagChunk, stored.size() - i);
    QStringList ids;
    for (qsizetype j = i; j < i + n; ++j) ids << stored[j].id;
    QHash<QString, MailMessage> rows;
    for (const MailMessage &row : store_->messagesWithIDs(ids)) rows.insert(row.id, row);
    for (qsizetype j = i; j < i + n; ++j)
      if (auto it = rows.constFind(stored[j].id); it != rows.constEnd()) stored[j] = *it;
  }
}

void AccountSync::recordWindow(HeaderPipeline &pipeline, const QString &path, qint64 uidValidity,
                               qint64 highestUID, bool now) {
  MailStore &store = *store_;
  const QString account = account_.id;
  if (now) {
    store.setFolderWindow(account, path, uidValidity, highestUID);
    return;
  }
  // In a full pass the folder's state goes in after its rows, so a job that
  // waits for the folder (syncNow, a search) finds its rows and its state.
  pipeline.then([&store, account, path, uidValidity, highestUID] {
    store.setFolderWindow(account, path, uidValidity, highestUID);
  }, path);
}

void AccountSync::resetFolder(const QString &account, const QString &path) {
  // The cached raw messages go with the rows: a UID the server hands out
  // again must not show the old message's body.
  cache_.removeFolder(account, path, store_->deleteFolderMessages(account, path));
}

void ContactTally::add(const QList<MailMessage> &messages, FolderRole role) {
  if (role != FolderRole::inbox && role != FolderRole::sent) return;
  const bool received = role == FolderRole::inbox;
  for (const MailMessage &m : messages) {
    QList<Address> addresses;
    if (received)
      addresses << m.from;
    else
      addresses << m.to << m.cc;
    const double date = toUnixSeconds(m.date);
    for (const Address &a : addresses) {
      const QString addr = a.email.toLower();
      if (!addr.contains(QLatin1Char('@'))) continue;
      const QString name = a.name.value_or(QString());
      auto it = index_.constFind(addr);
      if (it == index_.constEnd()) {
        it = index_.insert(addr, rows_.size());
        rows_.append({addr, name, 0, 0, date});
      }
      MailStore::ContactCount &r = rows_[*it];
      if (!name.isEmpty()) r.name = name;
      (received ? r.received : r.sent) += 1;
      r.last = std::max(r.last, date);
    }
  }
}

void ContactTally::write(MailStore &store) {
  if (rows_.isEmpty()) return;
  // One transaction of its own, after the messages' commits: a commit per
  // address would cost a disk flush each.
  store.addContactCounts(rows_);
  rows_.clear();
  index_.clear();
}

void AccountSync::gmailPasses(IMAPSession &s, const QString &path, const QList<qint64> &kept,
                              const QList<qint64> &fresh) {
  MailStore &store = *store_;
  const QString account = account_.id;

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
        store.setCategory(id, MailCategory::other);
      }
      t.commit();
    } catch (const MailNetError &) {
      // Best effort; the marker is written all the same.
    }
  }
  if (!catDone) store.setKVValue(catKey, QStringLiteral("done"));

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
      store.setTab(messageKey(account, path, uid), tabs.value(uid, MailTab::none));
    t.commit();
  }
  if (!tabDone) store.setKVValue(tabKey, QStringLiteral("done"));
}

void AccountSync::prefetchAndAnnounce(const QList<MailMessage> &result) {
  const QDateTime cutoff = clock_->wallNow().addSecs(-qint64(kFreshSeconds));
  QList<MailMessage> fresh;
  for (const MailMessage &m : result)
    if (!m.seen && m.date > cutoff) fresh << m;
  if (fresh.isEmpty()) return;

  for (qsizetype i = 0; i < std::min<qsizetype>(fresh.size(), kPrefetchBodies); ++i) {
    if (handshake_.isStopped()) break;
    const MailMessage &m = fresh[i];
    if (const std::optional<QByteArray> cached = cache_.read(m.id)) {
      if (!m.bodyLoaded) storeBody(m, *cached);
      continue;
    }
    try {
      std::optional<QByteArray> raw;
      withClient(Connection::reader, [&](IMAPSession &s) { raw = fetchBodyJob(s, m); });
      if (raw && cacheRaw(m.id, *raw)) storeBody(m, *raw);
    } catch (...) {
      // A body that cannot be had now is fetched later or on demand.
    }
  }

  host_->scheduleChange();
  QList<MailMessage> rows;
  for (const MailMessage &m : fresh)
    if (std::optional<MailMessage> row = store_->message(m.id)) rows << *row;
  if (!rows.isEmpty()) host_->presentNewMail(rows);
}

} // namespace quirn
