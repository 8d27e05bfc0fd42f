// The server half of message actions: flags, Gmail labels, moves with the
// re-keying of local rows, permanent deletes and appends.

#include "sync/account_sync.h"

#include "protocols/mail_net_error.h"
#include "store/mail_store.h"
#include "sync/ingest.h"

#include <algorithm>

namespace quirn {

namespace {

QList<qint64> uidsOf(const QList<MailMessage> &messages) {
  QList<qint64> out;
  for (const MailMessage &m : messages) out << m.uid;
  return out;
}

// The folder already selected first, then the others by path, so no group
// costs a SELECT that could have been saved.
QStringList visitOrder(const ImapSession &s, const QHash<QString, QList<MailMessage>> &groups) {
  QStringList order = groups.keys();
  std::sort(order.begin(), order.end());
  if (const std::optional<QString> sel = s.selected(); sel && order.removeOne(*sel)) order.prepend(*sel);
  return order;
}

} // namespace

QHash<QString, QList<MailMessage>> AccountSync::groupByFolder(const QList<MailMessage> &messages) {
  QHash<QString, QList<MailMessage>> groups;
  for (const MailMessage &m : messages) groups[m.folder] << m;
  return groups;
}

void AccountSync::setServerFlagJob(ImapSession &s, const QList<MailMessage> &messages, bool add, const QString &flag) {
  const auto groups = groupByFolder(messages);
  for (const QString &folder : visitOrder(s, groups)) {
    selectUnlessSelected(s, folder);
    s.storeFlags(uidsOf(groups.value(folder)), add, {flag});
  }
}

void AccountSync::setServerLabelJob(ImapSession &s, const QList<MailMessage> &messages, bool add,
                                    const QString &label) {
  const auto groups = groupByFolder(messages);
  for (const QString &folder : visitOrder(s, groups)) {
    selectUnlessSelected(s, folder);
    s.storeGmailLabels(uidsOf(groups.value(folder)), add, {label});
  }
}

void AccountSync::deleteMessagesJob(ImapSession &s, const QList<MailMessage> &messages) {
  const auto groups = groupByFolder(messages);
  for (const QString &folder : visitOrder(s, groups)) {
    selectUnlessSelected(s, folder);
    const QList<qint64> uids = uidsOf(groups.value(folder));
    s.storeFlags(uids, true, {QStringLiteral("\\Deleted")});
    s.expunge(uids);
    for (const MailMessage &m : groups.value(folder)) m_store->deleteMessage(m.id);
  }
}

void AccountSync::setServerFlag(const QList<MailMessage> &messages, bool add, const QString &flag) {
  withClient(Connection::client, [&](ImapSession &s) { setServerFlagJob(s, messages, add, flag); });
}

void AccountSync::setServerLabel(const QList<MailMessage> &messages, bool add, const QString &label) {
  withClient(Connection::client, [&](ImapSession &s) { setServerLabelJob(s, messages, add, label); });
}

void AccountSync::deleteMessages(const QList<MailMessage> &messages) {
  withClient(Connection::client, [&](ImapSession &s) { deleteMessagesJob(s, messages); });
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
      for (const MailFolder &f : m_store->folders(m_account.id))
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
      withClient(Connection::client, [&](ImapSession &s) { s.createMailbox(QStringLiteral("Archive")); });
      discoverFolders();
      destination = folderPaths().value(FolderRole::archive, QStringLiteral("Archive"));
    } else {
      throw MailNetError::server(QStringLiteral("This account has no ") + toRaw(*role) + QStringLiteral(" folder."));
    }
  }

  withClient(Connection::client, [&](ImapSession &s) {
    const auto groups = groupByFolder(messages);
    for (const QString &folder : visitOrder(s, groups)) {
      if (folder == destination) continue;
      selectUnlessSelected(s, folder);
      const QMap<qint64, qint64> mapping = s.move(uidsOf(groups.value(folder)), destination);
      for (const MailMessage &m : groups.value(folder)) {
        if (mapping.contains(m.uid)) {
          const qint64 uid = mapping.value(m.uid);
          m_store->rekeyMessage(m.id, messageKey(m_account.id, destination, uid), destination, uid, destinationRole);
        } else {
          // Comes back when the destination is next synchronised.
          m_store->deleteMessage(m.id);
        }
      }
    }
  });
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
    logLine(QStringLiteral("append skipped: ") + m_account.email + QStringLiteral(" has no ") + toRaw(role) +
            QStringLiteral(" folder"));
    return;
  }
  const QString path = paths.value(role);
  withClient(Connection::client, [&](ImapSession &s) { s.append(path, raw, flags); });
}

} // namespace quirn
