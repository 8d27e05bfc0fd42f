// Contacts, sender rules and blocked senders, and the classification of
// stored inbox mail that reads them.

#include "store/mail_store.h"

#include "model/classification.h"

namespace quirn {

namespace {

double nowSeconds() { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

// A rule's stored category: none or 0 is important, 1 other, anything else no rule.
std::optional<MailCategory> ruleCategory(const MailStore::Row &r) {
  // No value and 0 share a branch, so a rule row with an empty category still counts as a rule for
  // important mail.
  const auto c = r.real("category");
  if (!c || *c == 0) return MailCategory::important;
  if (*c == 1) return MailCategory::other;
  return std::nullopt;
}

}  // namespace

// ---- Blocked senders ---------------------------------------------------------------------

bool MailStore::block(const QString &address, const std::optional<QString> &name, std::optional<double> added) {
  // Stored in lower case, because unblock and isBlocked lower the address before they compare.
  return run(QStringLiteral("INSERT OR REPLACE INTO blocked(addr, name, added) VALUES(?,?,?)"),
             {address.toLower(), name, added.value_or(nowSeconds())});
}

QList<QPair<std::optional<QString>, QString>> MailStore::blockedSenders() {
  // Ties broken by address, so equal rows always read (and back up) alike.
  return addressPairs(QStringLiteral("SELECT * FROM blocked ORDER BY added DESC, addr"));
}

bool MailStore::unblock(const QString &address) {
  return run(QStringLiteral("DELETE FROM blocked WHERE addr=?"), {address.toLower()});
}

// Matches the whole address or an entry for its domain, stored with a leading "@". For a sender at
// News.Example the second value is "@news.example"; an entry "@example" would not match it, since
// parent domains are not tried. Text without an "@" is taken as a domain.
bool MailStore::isBlocked(const QString &address) {
  const QString a = address.toLower();
  const int at = a.lastIndexOf(QLatin1Char('@'));
  const QString domain = QLatin1Char('@') + (at >= 0 ? a.mid(at + 1) : a);
  const QList<qint64> n = queryInt64s(QStringLiteral("SELECT COUNT(*) FROM blocked WHERE addr=? OR addr=?"), {a, domain});
  return !n.isEmpty() && n.first() > 0;
}

// ---- Sender classification ---------------------------------------------------------------

std::optional<MailCategory> MailStore::senderCategory(const QString &address) {
  // The outer optional tells whether a row was seen, the inner one what its category means.
  // Without both, a first row with an unknown category would look like no row, and a later row
  // could take its place.
  std::optional<std::optional<MailCategory>> first;
  queryRows(QStringLiteral("SELECT category FROM sender_rules WHERE addr=?"), {address.toLower()},
            [&](const Row &r) {
              if (!first) first = ruleCategory(r);
            });
  return first ? *first : std::nullopt;
}

// Answers whether the contact's sent count is above zero, not how many were sent. An address
// without a row gives false.
bool MailStore::sentCount(const QString &address) {
  const QList<qint64> v = queryInt64s(QStringLiteral("SELECT sent FROM contacts WHERE addr=?"), {address.toLower()});
  return !v.isEmpty() && v.first() > 0;
}

QHash<QString, std::optional<MailCategory>> MailStore::senderRules() {
  QHash<QString, std::optional<MailCategory>> out;
  queryRows(QStringLiteral("SELECT addr, category FROM sender_rules"), {}, [&](const Row &r) {
    // The first row for an address wins, as in senderCategory. A category that stands for no rule
    // stays in the map as nullopt, so finding the key does not prove there is a rule.
    if (const auto addr = r.string("addr"); addr && !out.contains(*addr)) out.insert(*addr, ruleCategory(r));
  });
  return out;
}

QSet<QString> MailStore::addressesWrittenTo() {
  QSet<QString> out;
  queryRows(QStringLiteral("SELECT addr, sent FROM contacts WHERE sent > 0"), {}, [&](const Row &r) {
    // SQLite ranks text above numbers, so a text value can pass the WHERE; the decoded number is
    // tested as well.
    if (const auto addr = r.string("addr"); addr && r.int64("sent") > 0) out.insert(*addr);
  });
  return out;
}

void MailStore::setSenderRule(const QString &address, MailCategory category) {
  // Stored mail may hold the sender in mixed case, so both sides are lowered. The rule below is
  // keyed by the lowered address, the form senderCategory looks up.
  run(QStringLiteral("UPDATE messages SET category=? WHERE lower(from_addr)=lower(?)"), {toRaw(category), address});
  run(QStringLiteral("INSERT OR REPLACE INTO sender_rules(addr, category) VALUES(?,?)"),
      {address.toLower(), toRaw(category)});
}

// Marks inbox mail from no-reply senders as bulk, unless the sender has a rule or has been written
// to. The rows are collected before the updates start, so the query is not walking rows whose
// is_bulk the loop changes.
bool MailStore::reclassifyInbox(const QString &account) {
  QList<QPair<QString, QString>> rows;
  const bool read = queryRows(
      QStringLiteral("SELECT id, from_addr FROM messages WHERE account=? AND folder_role='inbox' AND is_bulk=0"),
      {account}, [&](const Row &r) {
        rows << qMakePair(r.string("id").value_or(QString()), r.string("from_addr").value_or(QString()));
      });
  if (!read) return false;
  Transaction t(*this);
  if (!t.began()) return false;
  bool ok = true;
  // The same senders recur across an inbox; the test reads only the address.
  QHash<QString, bool> noReply;
  for (const auto &[id, from] : rows) {
    auto it = noReply.constFind(from);
    if (it == noReply.constEnd()) it = noReply.insert(from, isNoReplyAddress(from));
    if (!*it) continue;
    // Tests whether a rule exists, not which one: a rule for either category leaves the message as
    // it is.
    if (senderCategory(from) || sentCount(from)) continue;
    // With is_bulk set the row no longer matches the query above, so a second run passes it over.
    // If its tab is still 0, reassignTabs will pick it up.
    ok &= run(QStringLiteral("UPDATE messages SET is_bulk=1, category=1 WHERE id=?"), {id});
  }
  // The loop goes on after a failed update, but one failure undoes the whole batch.
  if (!ok) {
    t.rollback();
    return false;
  }
  return t.commit();
}

bool MailStore::reassignTabs(const QString &account) {
  struct R {
    QString id, from, subject;
    bool unsubscribe;
  };
  QList<R> rows;
  const bool read = queryRows(
      QStringLiteral("SELECT id, from_addr, subject, list_unsub FROM messages WHERE account=? AND "
                     "folder_role='inbox' AND is_bulk=1 AND tab=0"),
      {account}, [&](const Row &r) {
        // For list_unsub it counts whether the column holds a value, not what it says.
        rows.push_back({r.string("id").value_or(QString()), r.string("from_addr").value_or(QString()),
                        r.string("subject").value_or(QString()), r.string("list_unsub").has_value()});
      });
  if (!read) return false;
  Transaction t(*this);
  if (!t.began()) return false;
  bool ok = true;
  // The isListDomain call comes first as setTab's argument, and &= does not short-circuit, so each
  // row is tried even after one has failed.
  for (const R &r : rows) ok &= setTab(r.id, isListDomain(r.from, r.subject, std::nullopt, r.unsubscribe));
  if (!ok) {
    t.rollback();
    return false;
  }
  return t.commit();
}

// ---- Contacts ------------------------------------------------------------------------------

bool MailStore::addContactCounts(const QList<ContactCount> &counts) {
  if (counts.isEmpty()) return true;
  // Adds to the stored counts instead of replacing them. A contact with received 3, sent 1, last
  // 100 that gets 2, 0, 90 ends at 5, 1, 100. An empty new name becomes NULL through NULLIF, so
  // COALESCE keeps the stored one.
  const QString sql = QStringLiteral(
      "INSERT INTO contacts(addr, name, received, sent, last) VALUES(?, ?, ?, ?, ?)\n"
      "ON CONFLICT(addr) DO UPDATE SET name=COALESCE(NULLIF(excluded.name, ''), contacts.name),\n"
      "  received=contacts.received + excluded.received, sent=contacts.sent + excluded.sent, "
      "last=MAX(contacts.last, excluded.last)");
  Transaction t(*this);
  bool ok = true;
  for (const ContactCount &c : counts) ok &= run(sql, {c.addr, c.name, c.received, c.sent, c.last});
  return t.commit() && ok;
}

}  // namespace quirn
