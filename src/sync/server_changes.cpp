// The server half of message actions: flags, Gmail labels, moves with the
// re-keying of local rows, permanent deletes and appends.

#include "sync/account_sync.h"

#include "protocols/imap_command.h"
#include "protocols/mail_net_error.h"
#include "store/mail_store.h"
#include "sync/ingest.h"

#include <algorithm>
#include <utility>

namespace quirn {

namespace {

QList<qint64> uidsOf(const QList<MailMessage> &messages) {
  QList<qint64> out;
  for (const MailMessage &m : messages) out << m.uid;
  return out;
}

// The folder already selected first, then the others by path, so no group
// costs a SELECT that could have been saved.
QStringList visitOrder(const IMAPSession &s, const QHash<QString, QList<MailMessage>> &groups) {
  QStringList order = groups.keys();
  std::sort(order.begin(), order.end());
  if (const std::optional<QString> sel = s.selected(); sel && order.removeOne(*sel)) order.prepend(*sel);
  return order;
}

// How far the move of one folder's messages got, kept across the retry
// after a dropped connection so that the retry neither copies twice nor
// leaves other clients' mail without its \Deleted mark.
struct MoveProgress {
  bool done = false;
  bool copied = false;           // the copies exist in the destination
  QMap<qint64, qint64> mapping;  // old UID to new UID, as far as known
  QList<qint64> unmarked;        // others' \Deleted mail not marked again yet
};

const QString kDeleted = QStringLiteral("\\Deleted");

void restoreMarks(IMAPSession &s, MoveProgress &p) {
  if (p.unmarked.isEmpty()) return;
  s.storeFlags(p.unmarked, true, {kDeleted});
  p.unmarked.clear();
}

// Copies made by an attempt that was cut off before it heard the answer:
// found in the destination by Message-ID (old UID to the newest match).
QMap<qint64, qint64> copiesByMessageID(IMAPSession &s, const QString &folder, const QList<MailMessage> &group,
                                       const QString &destination) {
  QList<QPair<qint64, QByteArray>> wanted;
  for (const MailMessage &m : group) {
    const QByteArray id = m.messageID.toUtf8();
    // Outside text: searched for only as a plain quoted string.
    if (id.size() < 3 || IMAPCommand::needsLiteral(id)) continue;
    wanted.append({m.uid, id});
  }
  QMap<qint64, qint64> found;
  if (wanted.isEmpty()) return found;
  s.select(destination, true);
  for (const auto &[uid, id] : wanted) {
    const QList<qint64> hits =
        s.uidSearch(QStringLiteral("HEADER Message-ID ") + QString::fromLatin1(IMAPCommand::quoted(id)));
    if (!hits.isEmpty()) found.insert(uid, *std::max_element(hits.begin(), hits.end()));
  }
  s.select(folder, false);
  return found;
}

// UID COPY, \Deleted and an expunge, for a server without MOVE. Without
// UIDPLUS the expunge is a plain EXPUNGE, which would also remove what other
// clients marked \Deleted: those are un-marked around it, and recorded first,
// so that a retry marks them again whatever step the cut came after.
QMap<qint64, qint64> copyAndExpunge(IMAPSession &s, const QString &folder, const QList<MailMessage> &group,
                                    const QString &destination, MoveProgress &p, bool retry) {
  const QList<qint64> uids = uidsOf(group);
  restoreMarks(s, p);
  QList<qint64> toCopy;
  if (!p.copied) {
    if (retry) p.mapping.insert(copiesByMessageID(s, folder, group, destination));
    for (qint64 uid : uids)
      if (!p.mapping.contains(uid)) toCopy << uid;
  }
  if (!s.hasCapability(QStringLiteral("UIDPLUS"))) {
    const QSet<qint64> ours(uids.begin(), uids.end());
    // Marks another client set since the SELECT are reported on a NOOP.
    s.noop();
    for (qint64 uid : s.uidSearch(QStringLiteral("DELETED")))
      if (!ours.contains(uid)) p.unmarked << uid;
    s.storeFlags(p.unmarked, false, {kDeleted});
  }
  if (!toCopy.isEmpty()) p.mapping.insert(s.move(toCopy, destination));
  p.copied = true;
  // Messages whose copies an earlier attempt made (or that it may already
  // have removed) leave the source on their own.
  QList<qint64> rest;
  const QSet<qint64> copiedNow(toCopy.begin(), toCopy.end());
  for (qint64 uid : uids)
    if (!copiedNow.contains(uid)) rest << uid;
  if (!rest.isEmpty()) {
    s.storeFlags(rest, true, {kDeleted});
    s.expunge(rest);
  }
  restoreMarks(s, p);
  return p.mapping;
}

} // namespace

QHash<QString, QList<MailMessage>> AccountSync::groupByFolder(const QList<MailMessage> &messages) {
  QHash<QString, QList<MailMessage>> groups;
  for (const MailMessage &m : messages) groups[m.folder] << m;
  return groups;
}

void AccountSync::setServerFlagJob(IMAPSession &s, const QList<MailMessage> &messages, bool add, const QString &flag) {
  const auto groups = groupByFolder(messages);
  for (const QString &folder : visitOrder(s, groups)) {
    selectUnlessSelected(s, folder);
    s.storeFlags(uidsOf(groups.value(folder)), add, {flag});
  }
}

void AccountSync::setServerLabelJob(IMAPSession &s, const QList<MailMessage> &messages, bool add,
                                    const QString &label) {
  const auto groups = groupByFolder(messages);
  for (const QString &folder : visitOrder(s, groups)) {
    selectUnlessSelected(s, folder);
    s.storeGmailLabels(uidsOf(groups.value(folder)), add, {label});
  }
}

void AccountSync::deleteMessagesJob(IMAPSession &s, const QList<MailMessage> &messages) {
  const auto groups = groupByFolder(messages);
  for (const QString &folder : visitOrder(s, groups)) {
    selectUnlessSelected(s, folder);
    const QList<qint64> uids = uidsOf(groups.value(folder));
    s.storeFlags(uids, true, {QStringLiteral("\\Deleted")});
    s.expunge(uids);
    for (const MailMessage &m : groups.value(folder)) store_->deleteMessage(m.id);
  }
}

void AccountSync::setServerFlag(const QList<MailMessage> &messages, bool add, const QString &flag) {
  withClient(Connection::client, [&](IMAPSession &s) { setServerFlagJob(s, messages, add, flag); });
}

void AccountSync::setServerLabel(const QList<MailMessage> &messages, bool add, const QString &label) {
  withClient(Connection::client, [&](IMAPSession &s) { setServerLabelJob(s, messages, add, label); });
}

void AccountSync::deleteMessages(const QList<MailMessage> &messages) {
  withClient(Connection::client, [&](IMAPSession &s) { deleteMessagesJob(s, messages); });
}

void AccountSync::moveToRole(const QList<MailMessage> &messages, std::optional<FolderRole> role,
                             std::optional<QString> path) {
  QString destination;
  FolderRole destinationRole = FolderRole::other;
  if (path) {
    destination = *path;
    if (role) {
      destinationRole = *role;
    } else {
      for (const MailFolder &f : store_->folders(account_.id))
        if (f.path == destination) destinationRole = f.role;
    }
  } else {
    if (!role)
      throw MailNetError::server(QStringLiteral("This account has no ") + QStringLiteral("destination") +
                                 QStringLiteral(" folder."));
    destinationRole = *role;
    const QHash<FolderRole, QString> paths = folderPaths();
    if (paths.contains(*role)) {
      destination = paths.value(*role);
    } else if (*role == FolderRole::archive) {
      withClient(Connection::client, [&](IMAPSession &s) { s.createMailbox(QStringLiteral("Archive")); });
      discoverFolders();
      destination = folderPaths().value(FolderRole::archive, QStringLiteral("Archive"));
    } else {
      throw MailNetError::server(QStringLiteral("This account has no ") + toRaw(*role) + QStringLiteral(" folder."));
    }
  }

  // A retry after a dropped connection goes on from where the cut left each
  // folder: groups already moved stay done.
  QHash<QString, MoveProgress> progress;
  int attempt = 0;
  try {
    withClient(Connection::client, [&](IMAPSession &s) {
      ++attempt;
      const auto groups = groupByFolder(messages);
      for (const QString &folder : visitOrder(s, groups)) {
        if (folder == destination) continue;
        MoveProgress &p = progress[folder];
        if (p.done) continue;
        selectUnlessSelected(s, folder);
        const QList<MailMessage> group = groups.value(folder);
        const QMap<qint64, qint64> mapping = s.hasCapability(QStringLiteral("MOVE"))
                                                 ? s.move(uidsOf(group), destination)
                                                 : copyAndExpunge(s, folder, group, destination, p, attempt > 1);
        p.done = true;
        for (const MailMessage &m : group) {
          if (mapping.contains(m.uid)) {
            const qint64 uid = mapping.value(m.uid);
            store_->rekeyMessage(m.id, messageKey(account_.id, destination, uid), destination, uid, destinationRole);
          } else {
            // Comes back when the destination is next synchronised.
            store_->deleteMessage(m.id);
          }
        }
      }
    });
  } catch (...) {
    // The move stays failed, but other clients' marks go back whatever
    // became of it, on a fresh connection if need be.
    bool unmarked = false;
    for (const MoveProgress &p : std::as_const(progress)) unmarked |= !p.unmarked.isEmpty();
    if (unmarked) {
      try {
        withClient(Connection::client, [&](IMAPSession &s) {
          for (auto it = progress.begin(); it != progress.end(); ++it) {
            if (it->unmarked.isEmpty()) continue;
            selectUnlessSelected(s, it.key());
            restoreMarks(s, *it);
          }
        });
      } catch (...) {
        logLine(QStringLiteral("move ") + account_.email +
                QStringLiteral(": other clients' deleted marks could not be restored: ") +
                describe(std::current_exception()));
      }
    }
    throw;
  }
}

void AccountSync::appendMessage(const QByteArray &raw, FolderRole role, const QStringList &flags) {
  // Folders are known only once this run has listed them: a draft saved
  // before the first pass (or while offline) must not go nowhere unnoticed.
  if (folderPaths().isEmpty()) discoverFolders();
  const QHash<FolderRole, QString> paths = folderPaths();
  if (!paths.contains(role)) {
    // A draft exists nowhere else, so its loss is an error; a sent copy is
    // only a convenience, and the message itself went out.
    if (role == FolderRole::drafts) throw MailNetError::server(QStringLiteral("This account has no Drafts folder."));
    logLine(QStringLiteral("append skipped: ") + account_.email + QStringLiteral(" has no ") + toRaw(role) +
            QStringLiteral(" folder"));
    return;
  }
  const QString path = paths.value(role);
  withClient(Connection::client, [&](IMAPSession &s) { s.append(path, raw, flags); });
}

} // namespace quirn
