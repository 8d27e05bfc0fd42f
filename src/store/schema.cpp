// The one definition of mail.sqlite. Both programs run these statements, in
// this order, every time a writable store opens; each is idempotent, so either
// program may create the file or bring an older one up to date.

#include "store/mail_store.h"
#include "store/schema.h"

#include "model/app_folder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

#include <sqlite3.h>

namespace quirn {

const QString &fullTextTableStatement() {
  static const QString statement =
      QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS fts USING fts5(id UNINDEXED, subject, sender, body, "
                     "tokenize='unicode61 remove_diacritics 2')");
  return statement;
}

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
      roleIndexStatement(),
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_msg_mid ON messages(message_id)"),
      fullTextTableStatement(),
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
      // Where a typed prefix can start in a contact: its address, its name and
      // the rest of the name after each space, with the contact's counts, so
      // a suggestion is a range of this index rather than a scan of every
      // contact. Kept by the triggers of MailStore::migrate.
      QStringLiteral("CREATE TABLE IF NOT EXISTS contact_keys (\n"
                     "  key TEXT COLLATE NOCASE NOT NULL,\n"
                     "  addr TEXT NOT NULL,\n"
                     "  sent INTEGER,\n"
                     "  received INTEGER,\n"
                     "  last REAL,\n"
                     "  PRIMARY KEY(key, addr)\n"
                     ") WITHOUT ROWID"),
      // A contact's keys go before it is written again.
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_contact_keys_addr ON contact_keys(addr)"),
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

// Indexes that carry the application's counts as covering-index range scans
// (the unread counts of every folder role and inbox view, newsletters,
// starred mail, snoozed mail and labelled mail) and the newest-first scan of
// a page of a view. An index over all rows costs each stored message another
// b-tree, so the page scan's is the only one here; a page's conversations are
// grouped through the schema's idx_msg_thread. The counts'
// indexes put thread_id right after their equality columns, so COUNT(DISTINCT
// thread_id) compares neighbours instead of building a temporary b-tree; the
// id closes them, so the hidden-id filter is read from the index too. Every
// count the application shows is an unread count, and unread and starred
// mail are a small share of a store, so those indexes hold only such rows
// (each keeps its condition's column, which SQLite needs to read it as
// covering) and cost the sync's writes little. Without them each sidebar
// count reads every row of its folder role.
const QStringList &listIndexStatements() {
  static const QStringList statements = {
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_engine_unread_threads ON messages(folder_role, seen, "
                     "thread_id, account, category, tab, is_bulk, snooze_until, id) WHERE seen=0"),
      // The tabs read only their own rows. Its condition names category, so
      // views without that term never weigh it against the index above.
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_engine_unread_tabs ON messages(folder_role, tab, seen, "
                     "thread_id, account, category, snooze_until, id) WHERE seen=0 AND category=1"),
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_engine_unread_newsletters ON messages(folder_role, seen, "
                     "thread_id, account, snooze_until, id) "
                     "WHERE seen=0 AND is_bulk=1 AND list_unsub IS NOT NULL"),
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_engine_starred ON messages(flagged, seen, account, folder_role, "
                     "thread_id) WHERE flagged=1"),
      // The sender closes it so that Waiting On reads its sent rows and their
      // possible answers from it alone.
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_engine_page_from ON messages(folder_role, date, account, "
                     "snooze_until, category, tab, thread_id, id, from_addr)"),
      // Only snoozed rows: an index over every row cost each stored message a
      // further b-tree, and the snoozed count's "snooze_until > now" implies
      // the condition.
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_engine_snoozed ON messages(account, snooze_until) "
                     "WHERE snooze_until IS NOT NULL"),
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_engine_snooze_time ON messages(snooze_until) "
                     "WHERE snooze_until IS NOT NULL"),
      // The backup's snoozes read every 30 s: Message-ID order with the time
      // in the index, so they are read from it alone, not from thousands of
      // message rows.
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_backup_snoozes ON messages(message_id, snooze_until) "
                     "WHERE snooze_until IS NOT NULL"),
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_engine_labels ON messages(account, seen, labels, thread_id) "
                     "WHERE labels != ''"),
      // Needs Reply's rows: important inbox mail neither bulk nor answered, a
      // small share, read newest first with every column its filter tests
      // (the equality columns lead, so the planner prefers it to the inbox's).
      // Only inbox rows: sent and archived mail passes the other three tests
      // too, and every such row written paid for an entry no read uses.
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_engine_needs_reply_inbox ON messages(folder_role, category, "
                     "is_bulk, answered, date, account, snooze_until, from_addr, thread_id, id) "
                     "WHERE folder_role='inbox' AND category=0 AND is_bulk=0 AND answered=0"),
      // The calendar and the brief read the newest messages with an
      // invitation, a small share of a store; without it each draw read
      // every row of the enabled accounts, bodies and all.
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_engine_invites ON messages(date) WHERE invite IS NOT NULL"),
      // The attachments browser reads the newest rows with attachment names
      // (about one in ten): newest first through this, it stops after its
      // limit instead of sorting every row of the accounts.
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_engine_files ON messages(date) WHERE attach_names IS NOT NULL"),
      // The clean-up's sender figures read a period of the inbox: every
      // column they need is here, so a year of it is read from this alone
      // instead of a table row (bodies and all) for each message.
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_engine_senders ON messages(folder_role, date, account, "
                     "from_addr, from_name, seen, is_bulk, list_unsub) WHERE folder_role='inbox'"),
      // A person's mail by sender, as their mailbox matches it (the tray
      // popover asks it for each pin at every change): without it each ask
      // read every row, half a second on 100,000 messages. Every column the
      // page's scan reads is here, so a pin's newest rows come from the
      // index alone, not from a message row each (SQLite takes an index on
      // an expression as covering only with the column itself in it).
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_engine_person_rows ON messages(lower(from_addr), date, account, "
                     "folder_role, thread_id, seen, from_addr)"),
  };
  return statements;
}

const QStringList &retiredIndexNames() {
  // Earlier forms of the count and snooze indexes, over every row, a
  // conversation index over every row, the page index without senders, the
  // sender index without the columns of the person's page and Needs Reply's
  // index over every folder.
  static const QStringList names = {"idx_engine_unread", "idx_engine_counts", "idx_engine_newsletters",
                                    "idx_engine_flagged", "idx_engine_snooze", "idx_engine_thread",
                                    "idx_engine_page", "idx_engine_person", "idx_engine_needs_reply"};
  return names;
}

const QString &roleIndexStatement() {
  static const QString statement =
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_msg_role ON messages(folder_role, date)");
  return statement;
}

void MailStore::migrate() {
  // Once the page index is there the role index is not made again, and one
  // left by an earlier version goes (see makeListIndexes, which runs only
  // while a list index is missing).
  const auto hasIndex = [this](const char *name) {
    return !queryColumn(QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND name=?"),
                        {QString::fromLatin1(name)}, "name")
                .isEmpty();
  };
  const bool pageIndex = hasIndex(kPageIndexName);
  for (const QString &s : schemaStatementsBeforeColumns())
    if (!pageIndex || s != roleIndexStatement()) exec(s);
  if (pageIndex && hasIndex("idx_msg_role")) exec(QStringLiteral("DROP INDEX IF EXISTS idx_msg_role"));
  const auto hasColumn = [this](const char *name) {
    return queryColumn(QStringLiteral("PRAGMA table_info(messages)"), {}, "name").contains(QLatin1String(name));
  };
  if (!hasColumn("attach_names")) exec(QStringLiteral("ALTER TABLE messages ADD COLUMN attach_names TEXT"));
  if (!hasColumn("tab")) exec(QStringLiteral("ALTER TABLE messages ADD COLUMN tab INTEGER DEFAULT 0"));
  for (const QString &s : schemaStatementsAfterColumns()) exec(s);
  if (!kvValue(QString::fromLatin1(kFullTextLinkKey))) linkFullTextRows();
  if (!kvValue(QString::fromLatin1(kRowsByDateKey)) && kvValue(QString::fromLatin1(kFullTextLinkKey))) {
    const QList<qint64> count = queryInt64s(QStringLiteral("SELECT COUNT(*) FROM messages"), {});
    const qint64 rows = count.isEmpty() ? 0 : count.first();
    if (rows <= dateOrderOnOpenLimit_) orderRowsByDate();
    else
      log(QStringLiteral("store: %1 messages keep their order; searches sort by date").arg(rows));
  }
  // Every write to a contact, whichever statement of this connection makes
  // it, keeps its keys. The name's words come from a JSON array of the quoted
  // name split at its spaces (no space is part of an escape); each key starts
  // one past the words before it. `row` is the contact, `from` where it is
  // read from (none in a trigger).
  const auto keysOf = [](const QString &row, const QString &from) {
    const QString words = QStringLiteral("'[' || replace(json_quote(%1.name), ' ', '\",\"') || ']'").arg(row);
    const QString counts = QStringLiteral("%1.addr, %1.sent, %1.received, %1.last").arg(row);
    return QStringLiteral("INSERT OR REPLACE INTO contact_keys(key, addr, sent, received, last) "
                          "SELECT %1.addr, %2%3 WHERE %1.addr IS NOT NULL "
                          "UNION SELECT substr(%1.name, 1 + COALESCE((SELECT SUM(length(p.value) + 1) FROM "
                          "json_each(%4) p WHERE p.key < k.key), 0)), %2 FROM %5json_each(%4) k "
                          "WHERE %1.addr IS NOT NULL AND %1.name IS NOT NULL AND %1.name != ''")
        .arg(row, counts, from.isEmpty() ? QString() : QStringLiteral(" FROM ") + from, words,
             from.isEmpty() ? QString() : from + QStringLiteral(", "));
  };
  exec(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS contacts_keys_insert AFTER INSERT ON main.contacts BEGIN "
                      "DELETE FROM contact_keys WHERE addr = NEW.addr; ") +
       keysOf(QStringLiteral("NEW"), {}) + QStringLiteral("; END"));
  // A new count (each message synchronised) changes only the counts kept
  // with the keys; a new name or address writes them again.
  exec(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS contacts_keys_counts AFTER UPDATE ON main.contacts "
                      "WHEN OLD.name IS NEW.name AND OLD.addr IS NEW.addr BEGIN "
                      "UPDATE contact_keys SET sent = NEW.sent, received = NEW.received, last = NEW.last "
                      "WHERE addr = NEW.addr; END"));
  exec(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS contacts_keys_rename AFTER UPDATE ON main.contacts "
                      "WHEN OLD.name IS NOT NEW.name OR OLD.addr IS NOT NEW.addr BEGIN "
                      "DELETE FROM contact_keys WHERE addr = OLD.addr; ") +
       keysOf(QStringLiteral("NEW"), {}) + QStringLiteral("; END"));
  exec(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS contacts_keys_delete AFTER DELETE ON main.contacts BEGIN "
                      "DELETE FROM contact_keys WHERE addr = OLD.addr; END"));
  // A file from before the keys: every contact's keys, once.
  if (queryInt64s(QStringLiteral("SELECT EXISTS(SELECT 1 FROM contacts) AND NOT EXISTS(SELECT 1 FROM contact_keys)"),
                  {}) == QList<qint64>{1})
    exec(keysOf(QStringLiteral("c"), QStringLiteral("contacts c")));
  // A message row that goes takes its full-text row along, whichever statement
  // of this connection removes it: rowids come back only within one
  // millisecond of date now, so a row left behind would stay for good. A
  // temporary trigger, so the file's schema stays as it is.
  exec(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS messages_take_fts AFTER DELETE ON main.messages "
                      "BEGIN DELETE FROM fts WHERE rowid = OLD.rowid; END"));
}

// Files written before message rowids followed the dates: every row moves to
// the rowid its date gives (the order of rows within one millisecond kept),
// and the full-text rows are written again under their messages' new rowids,
// oldest first.
void MailStore::orderRowsByDate() {
  QElapsedTimer took;
  took.start();
  Transaction t(*this);
  if (!t.began()) return;  // retried on the next open
  struct Move {
    qint64 from;
    qint64 to;
  };
  std::vector<Move> moves;
  bool exact = true, ok = true;
  qint64 highest = 0;
  queryRows(QStringLiteral("SELECT rowid, date FROM messages ORDER BY date, rowid"), {}, [&](const Row &r) {
    const qint64 from = r.int64At(0);
    const auto [base, inRange] = dateRowidBase(r.realAt(1));
    qint64 to = base;
    if (!moves.empty() && moves.back().to >= base) to = moves.back().to + 1;
    if (to >= base + kDateRowidSpan || !inRange) exact = false;
    highest = std::max(highest, from);
    moves.push_back({from, to});
  });
  if (!exact) {
    // The plain order serves; rowids stay as they are.
    moves.clear();
    log(QStringLiteral("store: message dates out of the rowid range; searches sort by date"));
  }
  if (!moves.empty()) {
    ok = exec(QStringLiteral("CREATE TEMP TABLE rowid_moves(old INTEGER PRIMARY KEY, new INTEGER NOT NULL)"));
    for (const Move &m : moves) {
      if (!ok) break;
      ok = run(QStringLiteral("INSERT INTO temp.rowid_moves(old, new) VALUES(?, ?)"), {m.from, m.to});
    }
    // Old rowids count up from 1, far below the new ones; a file whose rowids
    // reach that far moves them out of the way first.
    const bool clash = highest >= kUndatedRowidBase;
    ok = ok && (!clash || exec(QStringLiteral("UPDATE messages SET rowid = -rowid")));
    ok = ok && exec(clash ? QStringLiteral("UPDATE messages SET rowid = (SELECT new FROM temp.rowid_moves "
                                           "WHERE old = -messages.rowid)")
                          : QStringLiteral("UPDATE messages SET rowid = (SELECT new FROM temp.rowid_moves "
                                           "WHERE old = messages.rowid)"));
    // Full-text rows of vanished messages were unreachable; they go.
    ok = ok &&
         exec(QStringLiteral("CREATE TEMP TABLE fts_moved AS SELECT r.new AS rid, f.id AS id, f.subject AS subject, "
                             "f.sender AS sender, f.body AS body FROM fts f JOIN temp.rowid_moves r ON r.old = f.rowid")) &&
         exec(QStringLiteral("DROP TABLE fts")) && exec(fullTextTableStatement()) &&
         exec(QStringLiteral("INSERT INTO fts(rowid, id, subject, sender, body) "
                             "SELECT rid, id, subject, sender, body FROM temp.fts_moved ORDER BY rid")) &&
         exec(QStringLiteral("DROP TABLE temp.fts_moved")) && exec(QStringLiteral("DROP TABLE temp.rowid_moves"));
  }
  ok = ok && run(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES(?, ?)"),
                 {QString::fromLatin1(kRowsByDateKey), exact ? "done" : "inexact"});
  if (!ok) {
    t.rollback();
    return;
  }
  if (t.commit() && !moves.empty())
    log(QStringLiteral("store: %1 messages put in date order in %2 ms").arg(moves.size()).arg(took.elapsed()));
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

QString listIndexName(const QString &statement) {
  static const QRegularExpression name(QStringLiteral(R"(^CREATE INDEX IF NOT EXISTS (\w+) ON )"));
  return name.match(statement).captured(1);
}

QStringList MailStore::missingListIndexes() {
  const QStringList present =
      queryColumn(QStringLiteral("SELECT name FROM sqlite_master WHERE type='index'"), {}, "name");
  QStringList missing;
  for (const QString &s : listIndexStatements())
    if (const QString n = listIndexName(s); !present.contains(n)) missing << n;
  return missing;
}

bool MailStore::makeListIndexes(const QString &path, const std::atomic<bool> *stop) {
  QElapsedTimer took;
  took.start();
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    log(QStringLiteral("store: list indexes not made, open failed: ") +
        (db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("error")));
    sqlite3_close_v2(db);
    return false;
  }
  // Each index is a transaction of its own, so a writer of the application
  // or the MCP server waits for one index at most; this connection in turn
  // waits for their writes.
  sqlite3_busy_timeout(db, 30000);
  // The sort of a large index stays in memory instead of spilling to files.
  sqlite3_exec(db, "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);
  if (stop)
    sqlite3_progress_handler(
        db, 1000, [](void *flag) { return static_cast<const std::atomic<bool> *>(flag)->load() ? 1 : 0; },
        const_cast<std::atomic<bool> *>(stop));
  QStringList statements;
  for (const QString &old : retiredIndexNames()) statements << QStringLiteral("DROP INDEX IF EXISTS ") + old;
  statements << listIndexStatements();
  bool ok = true;
  for (const QString &sql : std::as_const(statements)) {
    if (stop && stop->load()) {
      ok = false;
      break;
    }
    char *err = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK && !(stop && stop->load())) {
      log(QStringLiteral("store: ") + (err ? QString::fromUtf8(err) : QStringLiteral("error")) +
          QStringLiteral(" in ") + sql.left(80));
      ok = false;
    }
    sqlite3_free(err);
  }
  // The page index leads with the role index's columns, so it serves every
  // read that one did; kept, it was one more b-tree for each stored message.
  // Only once the page index is surely there.
  if (ok && !(stop && stop->load())) {
    sqlite3_stmt *st = nullptr;
    bool made = false;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type='index' AND name=?", -1, &st, nullptr) ==
        SQLITE_OK) {
      sqlite3_bind_text(st, 1, kPageIndexName, -1, SQLITE_STATIC);
      made = sqlite3_step(st) == SQLITE_ROW;
    }
    sqlite3_finalize(st);
    char *err = nullptr;
    if (made && sqlite3_exec(db, "DROP INDEX IF EXISTS idx_msg_role", nullptr, nullptr, &err) != SQLITE_OK) {
      log(QStringLiteral("store: ") + (err ? QString::fromUtf8(err) : QStringLiteral("error")) +
          QStringLiteral(" in DROP INDEX idx_msg_role"));
      ok = false;
    }
    sqlite3_free(err);
  }
  sqlite3_close_v2(db);
  if (stop && stop->load())
    log(QStringLiteral("store: list indexes stopped; the next start goes on"));
  else if (ok)
    log(QStringLiteral("store: list indexes made in %1 ms").arg(took.elapsed()));
  return ok && !(stop && stop->load());
}

}  // namespace quirn
