// Decisions about senders and rules: stored at once, applied to the mail
// already stored through the engine's own actions. Every address and account
// id is a bound value, so an apostrophe or any other character in an address
// cannot change the statement.
#include "engine/mail_engine.h"
#include "engine/pending_moves.h"
#include "model/address_key.h"
#include "store/mailbox_queries.h"
#include "store/mail_store.h"

namespace quirn {

QList<MailMessage> MailEngine::senderInboxThreads(const QSet<QString> &lowerAddresses, int limit) {
  if (lowerAddresses.isEmpty()) return {};
  QStringList sorted(lowerAddresses.begin(), lowerAddresses.end());
  sorted.sort();
  const SQLFilter f = MailboxQueries::inboxFilter(enabledAccountIDs(), sorted);
  return store().threads(f.sql, f.values, limit);
}

void MailEngine::setSenderCategory(const QList<MailMessage> &messages, MailCategory category) {
  MailStore &s = store();
  for (const MailMessage &m : messages) s.setSenderRule(m.from.email, category);
  scheduleChange();
  if (category == MailCategory::important)
    showToast(QStringLiteral("Moved to Important"), QStringLiteral("star.circle"), false, 3);
  else
    showToast(QStringLiteral("Moved to Other — future mail from this sender too"), QStringLiteral("tray.2"), false, 3);
}

void MailEngine::archiveFromSenders(const QStringList &addresses) {
  if (addresses.isEmpty()) return;
  QSet<QString> lower;
  for (const QString &a : addresses) lower.insert(lowerASCII(a));
  // Mail already held back (an unsubscribe just archived it) is not moved a
  // second time: the server would see a move of a message it has moved.
  QList<MailMessage> threads;
  for (const MailMessage &t : senderInboxThreads(lower, 5000))
    if (!hidden_.contains(t.id)) threads << t;
  if (!threads.isEmpty()) archive(threads);
}

void MailEngine::blockSenders(const QList<MailMessage> &messages) {
  if (messages.isEmpty()) return;
  QSet<QString> distinct;
  for (const MailMessage &m : messages) distinct.insert(m.from.email.toLower());
  const double now = toUnixSeconds(clock_.now());
  for (const MailMessage &m : messages) {
    const std::optional<QString> name = m.from.name && !m.from.name->isEmpty() ? m.from.name : std::nullopt;
    store().block(m.from.email, name, now);
  }
  const QList<MailMessage> threads = senderInboxThreads(distinct, 5000);
  if (!threads.isEmpty()) trash(threads);
  QString text;
  if (distinct.size() == 1) {
    const Address &from = messages.first().from;
    text = QStringLiteral("Blocked ") + (from.name && !from.name->isEmpty() ? *from.name : from.email);
  } else {
    text = QStringLiteral("Blocked %1 senders").arg(distinct.size());
  }
  const bool undoable = !threads.isEmpty();
  showToast(text, QStringLiteral("hand.raised.fill"), undoable, undoable ? 6 : 3);
  scheduleChange();
}

void MailEngine::saveRule(const MailRule &rule) {
  QList<MailRule> rules = store().rules();
  auto it = std::find_if(rules.begin(), rules.end(), [&](const MailRule &r) { return r.id == rule.id; });
  if (it != rules.end())
    *it = rule;
  else
    rules << rule;
  store().saveRules(rules);
  scheduleChange();
}

void MailEngine::deleteRule(const QUuid &id) {
  QList<MailRule> rules = store().rules();
  rules.removeIf([&](const MailRule &r) { return r.id == id; });
  store().saveRules(rules);
  scheduleChange();
}

void MailEngine::addLabelWhereMissing(const QList<MailMessage> &messages, const QString &label) {
  QList<MailMessage> missing;
  for (const MailMessage &m : messages)
    if (!m.labels.contains(label)) missing << m;
  if (!missing.isEmpty()) setLabel(missing, label);
}

int MailEngine::applyRules(const MailRule &rule) {
  const SQLFilter f = MailboxQueries::inboxFilter(enabledAccountIDs());
  QList<MailMessage> kept;
  QList<MailMessage> inbox = store().messagesWithoutBodies(f.sql, f.values, 3000);
  for (MailMessage &m : inbox)
    if (rule.matches(m)) kept.push_back(std::move(m));
  inbox.clear();
  if (kept.isEmpty()) return 0;
  // Every action's writes in one transaction, committed once.
  MailStore::Transaction tx(store());
  // The matches' conversations are read once for every action: labels and
  // read marks change neither a conversation's rows nor their dates.
  const bool writesRows = rule.label || rule.markRead || rule.star;
  const QList<QList<MailMessage>> conversations =
      writesRows ? store().threadsInFolders(kept, 500) : QList<QList<MailMessage>>();
  if (rule.label) {
    const QString label = rule.label->trimmed();
    QList<QList<MailMessage>> missing;
    for (qsizetype i = 0; i < kept.size(); ++i)
      if (!kept[i].labels.contains(label)) missing << conversations[i];
    if (!label.isEmpty() && !missing.isEmpty()) setLabelOfRows(flatten(missing), label);
  }
  if (rule.category && (*rule.category == 0 || *rule.category == 1))
    store().setCategoryOfIDs(idsOf(kept), MailCategory(*rule.category));
  if (rule.markRead) setSeenOfRows(flatten(conversations), true, false);
  if (rule.star) setFlaggedOf(conversations, true);
  if (rule.trash)
    trash(kept);
  else if (rule.archive)
    archive(kept);
  tx.commit();
  scheduleChange();
  return int(kept.size());
}

}  // namespace quirn
