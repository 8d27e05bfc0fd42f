// Search on the server for mail older than the stored window, and the
// immediate sync of a folder the user opens.

#include "sync/account_sync.h"

#include "protocols/mail_net_error.h"
#include "store/mail_store.h"
#include "sync/header_pipeline.h"
#include "sync/ingest.h"

#include <algorithm>

namespace quirn {

namespace {

// A query that uses the local search language's filters (from:, is:, ...),
// which servers other than Gmail do not understand.
bool hasSearchFilter(const QString &query) {
  static const QStringList kFilters = {"from", "to",     "subject", "label",  "filename",   "has",
                                       "is",   "in",     "before",  "after",  "older_than", "newer_than"};
  for (const QString &word : MailStore::splitSearchTerms(query)) {
    if (!word.contains(QLatin1Char(':'))) continue;
    // "From:ann" gives "from" and counts as a filter, while "12:30" gives "12" and stays plain
    // text.
    const QStringList pieces = word.toLower().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (!pieces.isEmpty() && kFilters.contains(pieces.first())) return true;
  }
  return false;
}

} // namespace

// Returns message keys folder by folder, highest UID first within each. The limit holds per
// folder, so with three folders and a limit of 50 up to 150 keys can come back.
QStringList AccountSync::serverSearch(const QString &rawQuery, int limit) {
  const QString query = rawQuery.trimmed();
  if (query.isEmpty()) return {};
  const bool gmail = account_.isGmail();
  const QHash<FolderRole, QString> paths = folderPaths();
  QList<QPair<QString, FolderRole>> folders;
  // Gmail is searched in its archive folder alone when that is known, and otherwise in the same
  // folders as other servers. A filter query for another server ends here, before any connection
  // is used.
  if (gmail && paths.contains(FolderRole::archive)) {
    folders << qMakePair(paths.value(FolderRole::archive), FolderRole::archive);
  } else if (!gmail && hasSearchFilter(query)) {
    return {};
  } else {
    for (FolderRole r : {FolderRole::inbox, FolderRole::archive, FolderRole::sent})
      if (paths.contains(r)) folders << qMakePair(paths.value(r), r);
  }

  QStringList result;
  for (const auto &folder : folders) {
    const QString path = folder.first;
    const FolderRole role = folder.second;
    QStringList ids;
    try {
      withClient(Connection::reader, [&](IMAPSession &s) {
        // The job can run again after a dropped connection, so keys from a cut-off attempt must go
        // first.
        ids.clear();
        s.select(path, true);
        QList<qint64> uids = s.searchServer(query, gmail);
        // Sorting downwards puts equal UIDs side by side for unique and makes the cut keep the
        // highest: 7, 9, 9, 4 with a limit of 2 leaves 9 and 7. A negative limit leaves none.
        std::sort(uids.begin(), uids.end(), std::greater<>());
        uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
        if (uids.size() > limit) uids = uids.mid(0, std::max(limit, 0));
        // Rows a running pass is still writing count as stored.
        if (const std::shared_ptr<HeaderPipeline> running = passPipeline()) running->waitFor(path);
        // Read only after the wait above; an earlier list would lack the pass's rows, and their
        // headers would be fetched again.
        const QList<qint64> storedList = store_->folderUIDs(account_.id, path);
        const QSet<qint64> stored(storedList.begin(), storedList.end());
        QList<qint64> missing;
        for (qint64 uid : uids)
          if (!stored.contains(uid)) missing << uid;
        if (!missing.isEmpty()) {
          const QList<IMAPFetched> fetched = s.fetchHeaders(missing);
          const SenderFacts facts = senderFacts();
          const QDateTime now = clock_->wallNow();
          auto decode = [&](const QString &n) { return s.decodeMailboxName(n); };
          // Opened after the headers have arrived, so no transaction stays open during the fetch.
          MailStore::Transaction t(*store_);
          QList<MailMessage> found;
          for (const IMAPFetched &f : fetched) found << makeMessage(f, account_.id, path, role, gmail, facts, now, decode);
          store_->joinConversations(found);
          store_->upsertMessages(found);
          t.commit();
        }
        // Hits that were already stored are returned too, not just the newly fetched ones.
        for (qint64 uid : uids) ids << messageKey(account_.id, path, uid);
      });
    } catch (...) {
      logLine(QStringLiteral("server search ") + account_.email + QStringLiteral(": ") +
              describe(std::current_exception()));
      // A folder that fails adds no keys, and the search goes on with the next.
      continue;
    }
    result += ids;
  }
  return result;
}

// Failures end in the log and never reach the caller. A path missing from the stored folders is
// still synchronised, with the role "other".
void AccountSync::syncNow(const QString &path) {
  FolderRole role = FolderRole::other;
  for (const MailFolder &f : store_->folders(account_.id))
    if (f.path == path) role = f.role;
  try {
    syncFolder(path, role, 300, false);
    host_->scheduleChange();
  } catch (...) {
    logLine(QStringLiteral("sync ") + path + QStringLiteral(": ") + describe(std::current_exception()));
  }
}

} // namespace quirn
