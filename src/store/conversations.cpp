// Joining conversations that the header-based thread keys split.

#include "store/mail_store.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace quirn {

namespace {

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

bool MailStore::joinConversations(const QList<MailMessage> &rows) {
  QList<const MailMessage *> linked;
  QSet<QString> named;
  for (const MailMessage &m : rows) {
    if (!joinable(m.threadID)) continue;
    // A message naming nothing and keyed by itself splits nothing.
    if (!m.inReplyTo && m.references.isEmpty() && m.threadID == m.messageID) continue;
    linked << &m;
    if (m.inReplyTo) named.insert(*m.inReplyTo);
    for (const QString &r : m.references) named.insert(r);
  }
  if (linked.isEmpty()) return true;

  Transaction t(*this);
  // The stored keys of the messages these rows name (a copy in any folder
  // will do: copies share their headers).
  QHash<QString, QString> keyOf;
  if (!named.isEmpty()) {
    const QJsonArray ids = QJsonArray::fromStringList(QStringList(named.cbegin(), named.cend()));
    const bool read = queryRows(
        QStringLiteral("SELECT message_id, thread_id FROM messages WHERE message_id IN (SELECT value FROM json_each(?))"),
        {QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact))}, [&](const Row &r) {
          const QString key = r.stringAt(1).value_or(QString());
          if (joinable(key)) keyOf.insert(r.stringAt(0).value_or(QString()), key);
        });
    if (!read) return false;
  }

  KeyUnion keys;
  for (const MailMessage *m : linked) {
    // The nearest stored message it names: the one it answers, then its
    // references from the last.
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
  if (moves.isEmpty()) return t.commit();
  const bool moved =
      run(QStringLiteral("WITH moves(old, new) AS\n"
                         "  (SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]') FROM json_each(?1))\n"
                         "UPDATE messages SET thread_id = (SELECT new FROM moves WHERE old = messages.thread_id)\n"
                         "WHERE thread_id IN (SELECT old FROM moves)"),
          {QString::fromUtf8(QJsonDocument(moves).toJson(QJsonDocument::Compact))});
  if (!moved) return false;
  return t.commit();
}

} // namespace quirn
