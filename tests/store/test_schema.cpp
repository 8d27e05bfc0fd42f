#include "store/mail_store.h"
#include "store/mailbox_queries.h"
#include "store/schema.h"

#include "support/store_fixture.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace quirn;
using namespace quirn::test;

namespace {

QByteArray fixture(const char *name) {
  QFile f(sourceDir() + "/tests/fixtures/store/" + name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray cliSchema(const QString &path) {
  const QString cli = QStandardPaths::findExecutable("sqlite3");
  if (cli.isEmpty()) return "sqlite3 command not found";
  return runProgram(cli, {path, ".schema"}).out;
}

QStringList statements(const QByteArray &schema) {
  QStringList list = QString::fromUtf8(schema).split(";\n", Qt::SkipEmptyParts);
  list.sort();
  return list;
}

QString oldFile(const char *name) {
  const QString path = freshDatabasePath(name);
  RawDb raw(path);
  EXPECT_TRUE(raw.exec(QString::fromUtf8(fixture("file-before-attach-names-and-tab.sql"))));
  return path;
}

// A new file with the list indexes made, as the application has it.
QString indexedFile(const char *name) {
  const QString path = quirn::test::freshDir(name) + "/mail.sqlite";
  { MailStore store(path); }
  EXPECT_TRUE(MailStore::makeListIndexes(path));
  return path;
}

}  // namespace

TEST(Schema, NewFileHasExactlyTheStatements) {
  const QString path = freshDatabasePath("new-file");
  {
    MailStore store(path);
    ASSERT_TRUE(store.isOpen());
  }
  EXPECT_EQ(cliSchema(path), fixture("schema-of-new-file.sql"));
  RawDb raw(path);
  const QStringList columns = raw.column("SELECT name FROM pragma_table_info('messages')");
  EXPECT_EQ(columns.size(), 34);
  EXPECT_EQ(columns.last(), "tab");
  EXPECT_EQ(columns.at(32), "attach_names");
  EXPECT_EQ(raw.column("PRAGMA journal_mode"), QStringList{"wal"});
}

TEST(Schema, OldFileGainsColumnsAndIndex) {
  const QString path = oldFile("old-file");
  {
    MailStore store(path);
    ASSERT_TRUE(store.isOpen());
    const auto m = store.message("old|INBOX|1");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->tab, MailTab::none);
    EXPECT_EQ(m->subject, "Quarterly report");
  }
  RawDb raw(path);
  EXPECT_EQ(raw.column("SELECT quote(attach_names) || ',' || tab FROM messages ORDER BY id"),
            (QStringList{"NULL,0", "NULL,0"}));
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM sqlite_master WHERE name='idx_msg_tab'"), 1);
  // The same statements as a new file, in the order the old file got them.
  EXPECT_EQ(statements(cliSchema(path)), statements(fixture("schema-of-new-file.sql")));
}

// Old files hold full-text rows under rowids of their own; they are re-linked
// once to their messages' rowids, and rows of vanished messages are dropped.
TEST(Schema, OldFullTextRowsAreLinkedToTheirMessages) {
  const QString path = oldFile("old-fts");
  MailStore store(path);
  RawDb raw(path);
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM fts"), 2);
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM fts JOIN messages m ON m.rowid = fts.rowid AND m.id = fts.id"), 2);
  EXPECT_EQ(store.kvValue(kFullTextLinkKey), QString("done"));
  QStringList ids;
  for (const auto &m : store.search("quarterly", 10)) ids << m.id;
  EXPECT_EQ(ids, QStringList{"old|INBOX|1"});
  EXPECT_TRUE(raw.column("PRAGMA integrity_check") == QStringList{"ok"});
  EXPECT_TRUE(raw.exec("INSERT INTO fts(fts) VALUES('integrity-check')"));
}

TEST(Schema, ReopeningAnUpToDateFileChangesNothing) {
  const QString path = freshDatabasePath("reopen");
  { MailStore first(path); }
  qint64 version;
  QByteArray schema;
  {
    RawDb raw(path);
    version = raw.integer("PRAGMA schema_version");
    schema = cliSchema(path);
  }
  const qsizetype mark = logMark();
  for (int i = 0; i < 2; ++i) MailStore again(path);
  RawDb raw(path);
  EXPECT_EQ(raw.integer("PRAGMA schema_version"), version);  // an ALTER would raise it
  EXPECT_EQ(cliSchema(path), schema);
  EXPECT_EQ(logSince(mark), "") << "no statement failed";
}

TEST(Schema, McpRequestDefaults) {
  MailStore store(freshDatabasePath("mcp-defaults"));
  ASSERT_TRUE(store.run("INSERT INTO mcp_requests(kind, payload, created) VALUES(?,?,?)",
                        {"archive", R"({"id":"a|INBOX|1"})", 1700000000.0}));
  const auto r = store.query<QString>("SELECT status, result FROM mcp_requests", {}, [](const MailStore::Row &row) {
    return std::optional(row.string("status").value_or("?") + "/" + (row.string("result") ? "set" : "NULL"));
  });
  EXPECT_EQ(r, QStringList{"pending/NULL"});
}

// A person's mailbox (each pin of the tray popover asks it at every change
// of stored mail) is read through the index of senders, not by reading every
// row: on 100,000 messages that scan took half a second a person.
TEST(ListIndexes, APersonsMailIsReadByItsSender) {
  MailStore store(indexedFile("person-index"));
  MailboxQueryContext context;
  context.enabledAccounts = {"a1", "a2"};
  context.now = 1.7e9;
  const auto filter = MailboxQueries::listFilter(Mailbox::person("Dana@Example.test"), std::nullopt, context);
  ASSERT_TRUE(filter);
  const QString plan =
      store.queryColumn("EXPLAIN QUERY PLAN " + MailboxQueries::pageScanSQL(*filter, 200), filter->values, "detail")
          .join(" | ");
  EXPECT_TRUE(plan.contains("idx_engine_person")) << plan.toStdString();
  EXPECT_FALSE(plan.contains("SCAN messages")) << plan.toStdString();
  // The tray's pins read these rows at every change: from the index alone.
  EXPECT_TRUE(plan.contains("COVERING INDEX idx_engine_person")) << plan.toStdString();
}

// Needs Reply's reads, the list's page and the MCP server's tool, come from
// the index of inbox rows alone: a read whose terms did not imply its
// condition would scan the inbox instead.
TEST(ListIndexes, NeedsReplyIsReadFromTheInboxIndex) {
  MailStore store(indexedFile("needs-reply-index"));
  MailboxQueryContext context;
  context.enabledAccounts = {"a1", "a2"};
  context.ownAddresses = {"me@example.test"};
  context.now = 1.7e9;
  const auto page = MailboxQueries::listFilter(Mailbox::needsReply(), std::nullopt, context);
  ASSERT_TRUE(page);
  const SQLFilter tool = MailboxQueries::needsReplyFilter(1.7e9 - 86400 * 21, {"me@example.test"});
  const struct {
    const char *name;
    QString sql;
    QList<MailStore::Value> values;
  } reads[] = {
      {"the list's page", MailboxQueries::pageScanSQL(*page, 200), page->values},
      {"the MCP tool", "SELECT id FROM messages WHERE " + tool.sql + " ORDER BY date DESC LIMIT 50", tool.values},
  };
  for (const auto &r : reads) {
    SCOPED_TRACE(r.name);
    const QString plan = store.queryColumn("EXPLAIN QUERY PLAN " + r.sql, r.values, "detail").join(" | ");
    EXPECT_TRUE(plan.contains("idx_engine_needs_reply_inbox")) << plan.toStdString();
    EXPECT_FALSE(plan.contains("SCAN messages")) << plan.toStdString();
  }
}

// The page index leads with the role index's columns. Once it is made the
// role index goes (it was another b-tree for each stored message) and does
// not come back when the store opens again; an old file keeps every row,
// and reads by role and date read a list index that leads with the same
// columns, without a scan or a sort of their own.
TEST(ListIndexes, ThePageIndexTakesTheRoleIndexsPlace) {
  const QString path = oldFile("role-index");
  const auto roleIndexes = [&] {
    RawDb raw(path);
    return raw.integer("SELECT COUNT(*) FROM sqlite_master WHERE name='idx_msg_role'");
  };
  QStringList before;
  {
    MailStore store(path);
    for (const auto &m : store.messages("1", {}, 10)) before << m.id + "/" + m.subject;
  }
  ASSERT_EQ(before.size(), 2);
  ASSERT_EQ(roleIndexes(), 1) << "a store without the list indexes keeps it";
  const struct {
    const char *name;
    QString sql;
  } reads[] = {
      {"a role's newest", "SELECT * FROM messages WHERE folder_role='sent' ORDER BY date DESC LIMIT 100"},
      {"a role's newest of a kind", "SELECT * FROM messages WHERE folder_role='inbox' AND seen=1 ORDER BY date DESC "
                                    "LIMIT 50"},
      {"a role's latest date", "SELECT MAX(date) FROM messages WHERE folder_role='inbox'"},
      {"a role's period", "SELECT date FROM messages WHERE folder_role='inbox' AND date > 1.7e9"},
  };
  const auto plans = [&] {
    MailStore store(path);
    QStringList out;
    for (const auto &r : reads)
      out << store.queryColumn("EXPLAIN QUERY PLAN " + r.sql, {}, "detail").join(" | ");
    return out;
  };
  const QStringList withRoleIndex = plans();
  ASSERT_TRUE(MailStore::makeListIndexes(path));
  EXPECT_EQ(roleIndexes(), 0);
  const QStringList withPageIndex = plans();  // the store opened again
  EXPECT_EQ(roleIndexes(), 0) << "opening the store made it again";
  for (qsizetype i = 0; i < withPageIndex.size(); ++i) {
    SCOPED_TRACE(reads[i].name);
    const QString &plan = withPageIndex.at(i);
    // The inbox's rows are in the sender figures' index too, smaller still.
    static const QRegularExpression byRole(R"(INDEX idx_engine_(page_from|senders) \(folder_role=\?)");
    EXPECT_TRUE(plan.contains(byRole)) << plan.toStdString();
    EXPECT_FALSE(plan.contains("SCAN messages")) << plan.toStdString();
    EXPECT_EQ(plan.contains("TEMP B-TREE"), withRoleIndex.at(i).contains("TEMP B-TREE")) << plan.toStdString();
  }
  {
    MailStore store(path);
    QStringList after;
    for (const auto &m : store.messages("1", {}, 10)) after << m.id + "/" + m.subject;
    EXPECT_EQ(after, before);
  }
  // A file whose list indexes an earlier version made beside the role index:
  // the list indexes are not made again, so opening the store drops it.
  {
    RawDb raw(path);
    ASSERT_TRUE(raw.exec(roleIndexStatement()));
  }
  ASSERT_EQ(roleIndexes(), 1);
  {
    MailStore store(path);
    EXPECT_TRUE(store.missingListIndexes().isEmpty());
  }
  EXPECT_EQ(roleIndexes(), 0);
  RawDb raw(path);
  EXPECT_EQ(raw.column("PRAGMA integrity_check"), QStringList{"ok"});
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM messages"), 2);
}
