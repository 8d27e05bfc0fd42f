// The user's rules and blocked senders over a pass's new inbox mail.

#include "sync/account_sync.h"

#include "store/mail_store.h"

#include <algorithm>

namespace quirn {

namespace {

bool containsID(const QList<MailMessage> &list, const QString &id) {
  return std::any_of(list.begin(), list.end(), [&](const MailMessage &m) { return m.id == id; });
}

} // namespace

// Works in two stages: the loop changes local rows at once and sorts messages into lists, then the
// lists go to the server in batches. Labels are the exception and reach Gmail from inside the
// loop. What comes back is the mail that no block or rule deleted, archived or marked read.
QList<MailMessage> AccountSync::applyRules(const QList<MailMessage> &messages) {
  if (messages.isEmpty()) return messages;
  QList<MailRule> rules;
  for (const MailRule &r : store_->rules())
    if (r.enabled) rules << r;

  QList<MailMessage> trash, archive, read, star, kept;
  for (const MailMessage &m : messages) {
    // A blocked sender is settled before any rule is looked at, so such a message gets no label,
    // category or flag on its way to the trash.
    if (store_->isBlocked(m.from.email)) {
      trash << m;
      continue;
    }
    bool deleted = false;
    bool archived = false;
    for (const MailRule &rule : rules) {
      if (!rule.matches(m)) continue;
      if (rule.label) {
        const QString label = rule.label->trimmed();
        if (!label.isEmpty()) {
          // The row is read afresh because m is a copy that no rule updates. If one rule adds
          // "Bills" and the next adds "Home", starting from m.labels would write back a list
          // without "Bills".
          const std::optional<MailMessage> row = store_->message(m.id);
          QStringList labels = row ? row->labels : m.labels;
          if (!labels.contains(label)) labels << label;
          labels.removeDuplicates();
          std::sort(labels.begin(), labels.end());
          store_->setLabels(m.id, labels);
          if (account_.isGmail()) {
            try {
              withClient(Connection::client,
                         [&](IMAPSession &s) { setServerLabelJob(s, {m}, true, label); });
            } catch (...) {
              // Server halves of rules are best effort; the local label stays.
            }
          }
        }
      }
      if (rule.category && (*rule.category == 0 || *rule.category == 1))
        store_->setCategory(m.id, *rule.category == 0 ? MailCategory::important : MailCategory::other);
      if (rule.markRead) {
        store_->setSeen(m.id, true);
        read << m;
      }
      if (rule.star) {
        store_->setFlagged(m.id, true);
        star << m;
      }
      if (rule.trash) {
        trash << m;
        deleted = true;
        // Rules after a deleting one are not tried, so their order matters; what earlier rules did
        // to the message stands.
        break;
      }
      // With two archiving rules the message is listed once; archived is already true from the
      // first.
      if (rule.archive && !containsID(archive, m.id)) {
        archive << m;
        archived = true;
      }
    }
    if (!deleted && !archived) kept << m;
  }

  // A message both archived and deleted is only deleted: archiving it first
  // would re-key its row to the archive, and the delete would then miss it.
  QList<MailMessage> toArchive;
  for (const MailMessage &m : archive)
    if (!containsID(trash, m.id)) toArchive << m;

  // Each server step is wrapped on its own, so a failed flag change does not keep the moves from
  // being tried.
  auto bestEffort = [](const std::function<void()> &f) {
    try {
      f();
    } catch (...) {
    }
  };
  // Flags go out before the moves: they address messages by the folder and UID held in these
  // copies, which no longer fit once a message has left the inbox.
  if (!read.isEmpty())
    bestEffort([&] {
      withClient(Connection::client, [&](IMAPSession &s) { setServerFlagJob(s, read, true, "\\Seen"); });
    });
  if (!star.isEmpty())
    bestEffort([&] {
      withClient(Connection::client, [&](IMAPSession &s) { setServerFlagJob(s, star, true, "\\Flagged"); });
    });
  if (!toArchive.isEmpty()) bestEffort([&] { moveToRole(toArchive, FolderRole::archive); });
  if (!trash.isEmpty()) bestEffort([&] { moveToRole(trash, FolderRole::trash); });

  if (!trash.isEmpty() || !archive.isEmpty() || !read.isEmpty() || !star.isEmpty()) {
    logLine(QStringLiteral("rules ") + account_.email + QStringLiteral(": ") + QString::number(trash.size()) +
            QStringLiteral(" deleted, ") + QString::number(toArchive.size()) + QStringLiteral(" archived, ") +
            QString::number(read.size()) + QStringLiteral(" read"));
    host_->scheduleChange();
  }

  QList<MailMessage> out;
  for (const MailMessage &m : kept)
    if (!containsID(read, m.id)) out << m;
  return out;
}

} // namespace quirn
