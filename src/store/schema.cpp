// The one definition of mail.sqlite. Both programs run these statements, in
// this order, every time a writable store opens; each is idempotent, so either
// program may create the file or bring an older one up to date.

#include "store/mail_store.h"
#include "store/schema.h"

#include "model/app_folder.h"

namespace quirn {

const QStringList &schemaStatementsBeforeColumns() {
  static const QStringList statements = {
      QStringLiteral("CREATE TABLE IF NOT EXISTS messages (\n"
                     "  id TEXT PRIMARY KEY,\n"
                     "  account TEXT NOT NULL,\n"
                     "  folder TEXT NOT NULL,\n"
                     "  uid INTEGER NOT NULL,\n"
                     "  message_id TEXT,\n"
                     "  in_reply_to TEXT,\n"
                     "  refs TEXT,\n"
                     "  thread_id TEXT,\n"
                     "  subject TEXT,\n"
                     "  from_name TEXT,\n"
                     "  from_addr TEXT,\n"
                     "  to_json TEXT,\n"
                     "  cc_json TEXT,\n"
                     "  reply_to_json TEXT,\n"
                     "  date REAL,\n"
                     "  snippet TEXT,\n"
                     "  seen INTEGER DEFAULT 0,\n"
                     "  flagged INTEGER DEFAULT 0,\n"
                     "  answered INTEGER DEFAULT 0,\n"
                     "  has_attachments INTEGER DEFAULT 0,\n"
                     "  category INTEGER DEFAULT 0,\n"
                     "  is_bulk INTEGER DEFAULT 0,\n"
                     "  list_unsub TEXT,\n"
                     "  list_unsub_post INTEGER DEFAULT 0,\n"
                     "  body_text TEXT,\n"
                     "  body_html TEXT,\n"
                     "  body_loaded INTEGER DEFAULT 0,\n"
                     "  snooze_until REAL,\n"
                     "  labels TEXT DEFAULT '',\n"
                     "  size INTEGER DEFAULT 0,\n"
                     "  folder_role TEXT,\n"
                     "  invite TEXT\n"
                     ")"),
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_msg_folder ON messages(account, folder, uid)"),
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_msg_thread ON messages(thread_id)"),
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_msg_date ON messages(date)"),
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_msg_role ON messages(folder_role, date)"),
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_msg_mid ON messages(message_id)"),
      QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS fts USING fts5(id UNINDEXED, subject, sender, body, "
                     "tokenize='unicode61 remove_diacritics 2')"),
      QStringLiteral("CREATE TABLE IF NOT EXISTS folders (\n"
                     "  account TEXT,\n"
                     "  path TEXT,\n"
                     "  name TEXT,\n"
                     "  role TEXT,\n"
                     "  delim TEXT,\n"
                     "  uidvalidity INTEGER DEFAULT 0,\n"
                     "  highest_uid INTEGER DEFAULT 0,\n"
                     "  unread INTEGER DEFAULT 0,\n"
                     "  noselect INTEGER DEFAULT 0,\n"
                     "  PRIMARY KEY(account, path)\n"
                     ")"),
      QStringLiteral("CREATE TABLE IF NOT EXISTS contacts (\n"
                     "  addr TEXT PRIMARY KEY,\n"
                     "  name TEXT,\n"
                     "  received INTEGER DEFAULT 0,\n"
                     "  sent INTEGER DEFAULT 0,\n"
                     "  last REAL\n"
                     ")"),
      QStringLiteral("CREATE TABLE IF NOT EXISTS outbox (\n"
                     "  id TEXT PRIMARY KEY,\n"
                     "  account TEXT,\n"
                     "  raw BLOB,\n"
                     "  rcpts TEXT,\n"
                     "  send_at REAL,\n"
                     "  status TEXT,\n"
                     "  error TEXT,\n"
                     "  subject TEXT,\n"
                     "  to_summary TEXT,\n"
                     "  remind_at REAL,\n"
                     "  message_id TEXT\n"
                     ")"),
      QStringLiteral("CREATE TABLE IF NOT EXISTS reminders (\n"
                     "  message_id TEXT PRIMARY KEY,\n"
                     "  account TEXT,\n"
                     "  subject TEXT,\n"
                     "  to_summary TEXT,\n"
                     "  remind_at REAL,\n"
                     "  done INTEGER DEFAULT 0\n"
                     ")"),
      QStringLiteral("CREATE TABLE IF NOT EXISTS labels (\n"
                     "  name TEXT PRIMARY KEY,\n"
                     "  color TEXT\n"
                     ")"),
      QStringLiteral("CREATE TABLE IF NOT EXISTS pins (\n"
                     "  addr TEXT PRIMARY KEY,\n"
                     "  name TEXT,\n"
                     "  position INTEGER\n"
                     ")"),
  };
  return statements;
}

const QStringList &schemaStatementsAfterColumns() {
  static const QStringList statements = {
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_msg_tab ON messages(folder_role, tab)"),
      QStringLiteral("CREATE TABLE IF NOT EXISTS blocked (\n"
                     "  addr TEXT PRIMARY KEY,\n"
                     "  name TEXT,\n"
                     "  added REAL\n"
                     ")"),
      QStringLiteral("CREATE TABLE IF NOT EXISTS kv (\n"
                     "  key TEXT PRIMARY KEY,\n"
                     "  value TEXT\n"
                     ")"),
      QStringLiteral("CREATE TABLE IF NOT EXISTS sender_rules (\n"
                     "  addr TEXT PRIMARY KEY,\n"
                     "  category INTEGER\n"
                     ")"),
      QStringLiteral("CREATE TABLE IF NOT EXISTS mcp_requests (\n"
                     "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                     "  kind TEXT,\n"
                     "  payload TEXT,\n"
                     "  created REAL,\n"
                     "  status TEXT DEFAULT 'pending',\n"
                     "  result TEXT\n"
                     ")"),
  };
  return statements;
}

void MailStore::migrate() {
  for (const QString &s : schemaStatementsBeforeColumns()) exec(s);
  const auto hasColumn = [this](const char *name) {
    return queryColumn(QStringLiteral("PRAGMA table_info(messages)"), {}, "name").contains(QLatin1String(name));
  };
  if (!hasColumn("attach_names")) exec(QStringLiteral("ALTER TABLE messages ADD COLUMN attach_names TEXT"));
  if (!hasColumn("tab")) exec(QStringLiteral("ALTER TABLE messages ADD COLUMN tab INTEGER DEFAULT 0"));
  for (const QString &s : schemaStatementsAfterColumns()) exec(s);
  if (!kvValue(QString::fromLatin1(kFullTextLinkKey))) linkFullTextRows();
}

// Files written before full-text rows shared their message's rowid hold fts
// rows under rowids of their own. Re-insert every row under its message's
// rowid once; rows whose message is gone were unreachable by any search and
// are dropped.
void MailStore::linkFullTextRows() {
  Transaction t(*this);
  if (!t.began()) return;  // retried on the next open
  const QList<qint64> count = queryInt64s(QStringLiteral("SELECT COUNT(*) FROM fts"));
  bool ok = !count.isEmpty();
  if (ok && count.first() > 0) {
    ok = exec(QStringLiteral("CREATE TEMP TABLE fts_relink AS SELECT id, subject, sender, body FROM fts")) &&
         exec(QStringLiteral("DELETE FROM fts")) &&
         exec(QStringLiteral("INSERT INTO fts(rowid, id, subject, sender, body) "
                             "SELECT m.rowid, o.id, o.subject, o.sender, o.body FROM fts_relink o "
                             "JOIN messages m ON m.id = o.id GROUP BY m.rowid")) &&
         exec(QStringLiteral("DROP TABLE fts_relink"));
    if (ok) log(QStringLiteral("store: full-text rows linked to their messages"));
  }
  ok = ok && run(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES(?, ?)"),
                 {QString::fromLatin1(kFullTextLinkKey), "done"});
  if (ok)
    t.commit();
  else
    t.rollback();
}

}  // namespace quirn
