// The key-value table: the user's rules and the markers of one-time passes.

#include "store/mail_store.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quirn {

// No stored row, text that is not a JSON array and rules that do not decode all give an empty
// list.
QList<MailRule> MailStore::rules() {
  const QStringList v = queryColumn(QStringLiteral("SELECT value FROM kv WHERE key='rules'"), {}, "value");
  if (v.isEmpty()) return {};
  const QJsonDocument doc = QJsonDocument::fromJson(v.first().toUtf8());
  if (!doc.isArray()) return {};
  return rulesFromJSON(doc.array()).value_or(QList<MailRule>());
}

bool MailStore::saveRules(const QList<MailRule> &list) {
  const QStringList old = queryColumn(QStringLiteral("SELECT value FROM kv WHERE key='rules'"), {}, "value");
  if (!old.isEmpty()) {
    const QJsonDocument doc = QJsonDocument::fromJson(old.first().toUtf8());
    const bool readable = doc.isArray() && rulesFromJSON(doc.array()).has_value();
    // Runs before the replace below, while the old text still exists. An earlier backup is never
    // overwritten: if one unreadable text is kept and a second turns up, the first stays.
    if (!readable && !kvValue(QStringLiteral("rules.unreadable")))
      setKVValue(QStringLiteral("rules.unreadable"), old.first());
  }
  const QString json = QString::fromUtf8(QJsonDocument(rulesToJSON(list).toArray()).toJson(QJsonDocument::Compact));
  return run(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES('rules', ?)"), {json});
}

// Check and insert are one statement, with the name bound twice. COLLATE BINARY makes the
// comparison exact: with "Work" stored, "work" does not count as present. An existing label
// inserts nothing and still answers true.
bool MailStore::addLabelIfMissing(const QString &name, const QString &color) {
  return run(QStringLiteral("INSERT INTO labels(name, color) SELECT ?, ? WHERE NOT EXISTS "
                            "(SELECT 1 FROM labels WHERE name = ? COLLATE BINARY)"),
             {name, color, name});
}

bool MailStore::deleteLabel(const QString &name) {
  return run(QStringLiteral("DELETE FROM labels WHERE name=?"), {name});
}

// A NULL value or a failed read also gives nullopt, because queryColumn leaves out NULLs and
// answers a failure with an empty list.
std::optional<QString> MailStore::kvValue(const QString &key) {
  const QStringList v = queryColumn(QStringLiteral("SELECT value FROM kv WHERE key=?"), {key}, "value");
  if (v.isEmpty()) return std::nullopt;
  return v.first();
}

bool MailStore::setKVValue(const QString &key, const QString &value) {
  return run(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES(?, ?)"), {key, value});
}

QList<MailLabel> MailStore::labels() { return queryLabels(QStringLiteral("SELECT * FROM labels ORDER BY name")); }

// A pin without a name keeps it absent, while a NULL address reads as an empty string.
QList<QPair<std::optional<QString>, QString>> MailStore::pins() {
  return addressPairs(QStringLiteral("SELECT * FROM pins ORDER BY position"));
}

}  // namespace quirn
