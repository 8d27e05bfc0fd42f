// Joining conversations that the header-based thread keys split.

#include "store/mail_store.h"
#include "store/mailbox_queries.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <utility>

namespace quirn {

namespace {

QString json(const QJsonArray &a) { return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)); }

bool joinable(const QString &key) { return !key.isEmpty() && !key.startsWith(QLatin1String("gm:")); }

// Keys merged so far; the key a group was joined into wins, so that a
// parent's key is kept over its replies'.
class KeyUnion {
public:
  QString find(const QString &key) {
    QString k = key;
    while (true) {
      const auto it = into_.constFind(k);
      if (it == into_.cend()) break;
      k = *it;
    }
    // Shortens the path for later look-ups.
    QString at = key;
    while (at != k) {
      QString &next = into_[at];
      at = std::exchange(next, k);
    }
    return k;
  }
  void join(const QString &from, const QString &into) {
    const QString a = find(from), b = find(into);
    if (a != b) into_.insert(a, b);
  }
  QList<QString> keys() const { return into_.keys(); }

private:
  QHash<QString, QString> into_;
};

} // namespace

bool MailStore::joinConversations(QList<MailMessage> &rows, EncodedMessages *encoded) {
  QList<const MailMessage *> linked;
  QSet<QString> named;
  for (const MailMessage &m : std::as_const(rows)) {
    if (!joinable(m.threadID)) continue;
    // A message naming nothing and keyed by itself splits nothing.
    if (!m.inReplyTo && m.references.isEmpty() && m.threadID == m.messageID) continue;
    linked << &m;
    if (m.inReplyTo) named.insert(*m.inReplyTo);
    for (const QString &r : m.references) named.insert(r);
  }
  if (linked.isEmpty()) return true;

  Transaction t(*this);
  // The keys of the messages these rows name: as stored (a copy in any
  // folder will do: copies share their headers), else among the rows.
  QHash<QString, QString> keyOf;
  if (!named.isEmpty()) {
    const bool read = queryRows(
        QStringLiteral("SELECT message_id, thread_id FROM messages WHERE message_id IN (SELECT value FROM json_each(?))"),
        {MailboxQueries::jsonArray(QStringList(named.cbegin(), named.cend()))}, [&](const Row &r) {
          const QString key = r.stringAt(1).value_or(QString());
          if (joinable(key)) keyOf.insert(r.stringAt(0).value_or(QString()), key);
        });
    if (!read) return false;
  }
  for (const MailMessage &m : std::as_const(rows))
    if (joinable(m.threadID) && named.contains(m.messageID) && !keyOf.contains(m.messageID))
      keyOf.insert(m.messageID, m.threadID);

  KeyUnion keys;
  for (const MailMessage *m : std::as_const(linked)) {
    // The nearest message it names: the one it answers, then its references
    // from the last.
    QStringList order;
    if (m->inReplyTo) order << *m->inReplyTo;
    for (auto it = m->references.crbegin(); it != m->references.crend(); ++it) order << *it;
    for (const QString &id : std::as_const(order)) {
      if (id == m->messageID) continue;
      if (const auto it = keyOf.constFind(id); it != keyOf.cend()) {
        keys.join(m->threadID, *it);
        break;
      }
    }
    // Replies stored before it are keyed by its Message-ID.
    if (!m->messageID.isEmpty()) keys.join(m->messageID, m->threadID);
  }

  QJsonArray moves;
  for (const QString &from : keys.keys()) {
    const QString into = keys.find(from);
    if (into != from) moves.append(QJsonArray{from, into});
  }
  const bool moved =
      moves.isEmpty() ||
      run(QStringLiteral("WITH moves(old, new) AS MATERIALIZED\n"
                         "  (SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]') FROM json_each(?1))\n"
                         "UPDATE messages SET thread_id = (SELECT new FROM moves WHERE old = messages.thread_id)\n"
                         "WHERE thread_id IN (SELECT old FROM moves)"),
          {json(moves)});
  // The rows take their new keys only once the stored ones have: a join
  // that failed leaves both as they were, not the rows under a key the
  // stored conversation never took.
  if (!moved || !t.commit()) return false;

  // The rows go in under their conversation's key, so that only rows stored
  // before them are rewritten (each rewrite touches every index of the key).
  const bool aligned = encoded && encoded->size() == rows.size();
  for (qsizetype i = 0; i < rows.size(); ++i) {
    MailMessage &m = rows[i];
    if (!joinable(m.threadID)) continue;
    const QString key = keys.find(m.threadID);
    if (key == m.threadID) continue;
    m.threadID = key;
    if (aligned) encoded->setThreadID(i, key);
  }
  return true;
}

} // namespace quirn
