// Requests queued by the MCP server in the database, applied by the engine's
// periodic duty with the user's permission on and off.
#include "engine/mail_engine.h"
#include "model/label_name.h"
#include "protocols/mime_parser.h"
#include "settings/prefs.h"
#include "support/engine_world.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "model/app_folder.h"

using namespace quirn;
using namespace quirn::test;

namespace {

// The tests compare the refusal in full, so a change to its wording in the engine has to be made
// here too.
const QString kRefused = "Turn on “Let AI apps archive and label” in Quirn › Settings › AI.";

struct Outcome {
  QString status, result;
};

// A column that is null reads as an empty string, and so does an id with no row. An expected
// status such as "done" therefore also proves that the row exists.
Outcome outcome(MailStore &s, qint64 id) {
  Outcome o;
  s.queryRows("SELECT status, result FROM mcp_requests WHERE id=?", {id}, [&](const MailStore::Row &r) {
    o.status = r.string("status").value_or("");
    o.result = r.string("result").value_or("");
  });
  return o;
}

// Thirty ticks: one pass of the periodic duties.
void duties(EngineWorld &w) {
  // The clock moves one second ahead of each tick, so work that goes by time and work that goes by
  // tick count advance together. Queued work is settled once, after the last tick.
  for (int i = 0; i < MailEngine::kDutyEveryTicks; ++i) {
    w.clock.advance(1000);
    w.engine->tick();
  }
  w.settle();
}

// One queued request with the outcome it must get. The permission is part of the case because the
// same request can end as done, refused or failed depending on it.
struct ActionCase {
  const char *name;
  bool allowed;
  QString kind;
  QMap<QString, QString> payload;  // "$id" stands for the stored message's id
  Outcome expected;
};

TEST(MCPRequests, ActionsGetTheirStatusesWithThePermissionOnAndOff) {
  // The table pins the order of the checks. The kind comes first, so an unknown kind fails even
  // without permission, and kinds are case-sensitive: "Archive" is unknown. Permission comes next,
  // so a missing message is refused rather than reported as missing. Only then is the message
  // looked up.
  const QList<ActionCase> cases = {
      {"archive, allowed", true, "archive", {{"id", "$id"}}, {"done", "OK"}},
      {"archive, not allowed", false, "archive", {{"id", "$id"}}, {"refused", kRefused}},
      {"missing message, not allowed: refused, not looked up", false, "archive", {{"id", "nope"}}, {"refused", kRefused}},
      {"missing message, allowed", true, "mark_read", {{"id", "nope"}}, {"failed", "Message not found"}},
      {"no id", true, "label", {}, {"failed", "Message not found"}},
      {"mark read", true, "mark_read", {{"id", "$id"}}, {"done", "OK"}},
      {"label", true, "label", {{"id", "$id"}, {"label", "Work"}}, {"done", "OK"}},
      {"label without a label", true, "label", {{"id", "$id"}}, {"done", "OK"}},
      {"label that would be two labels", true, "label", {{"id", "$id"}, {"label", "a,b"}},
       {"failed", *labelNameProblem("a,b")}},
      {"system label", true, "label", {{"id", "$id"}, {"label", "\\Trash"}}, {"failed", *labelNameProblem("\\Trash")}},
      {"unknown kind", true, "delete", {{"id", "$id"}}, {"failed", "Unknown request"}},
      {"unknown kind, not allowed", false, "Archive", {{"id", "$id"}}, {"failed", "Unknown request"}},
  };
  for (const ActionCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own world, named after it, so the request, the message and the recorded
    // server calls belong to that case alone.
    EngineWorld w(QString("mcp-") + c.name);
    w.engine->start();
    Prefs::shared().setMCPAllowActions(c.allowed);
    const MailMessage m = w.put("acct1", "INBOX", 1, "Hello");
    QMap<QString, QString> payload = c.payload;
    // The stored id is known only once the message exists, so the placeholder is replaced here, in
    // a copy of the payload. Other values, such as "nope", are queued as they stand.
    for (auto it = payload.begin(); it != payload.end(); ++it)
      if (*it == "$id") *it = m.id;
    const auto id = w.store->enqueueRequest(c.kind, payload);
    ASSERT_TRUE(id);
    duties(w);
    const Outcome o = outcome(*w.store, *id);
    EXPECT_EQ(o.status, c.expected.status);
    EXPECT_EQ(o.result, c.expected.result);
    if (c.expected.status == "done" && c.kind == "archive") {
      // Held back for undo, then moved: the row left the inbox.
      const auto moves = w.sync().callsOf("move");
      ASSERT_EQ(moves.size(), 1u);
      EXPECT_EQ(moves[0].role, FolderRole::archive);
      // An archived row is no longer where the checks below would look for it, and those checks
      // also demand that no move was sent.
      continue;
    }
    const std::optional<MailMessage> after = w.get(m.id);
    ASSERT_TRUE(after);
    // This covers the refused archive as well: a request that was not allowed must not reach the
    // server.
    EXPECT_TRUE(w.sync().callsOf("move").empty());
    if (c.expected.status == "done" && c.kind == "mark_read") EXPECT_TRUE(after->seen);
    // A label request without a label is reported as done but has nothing to add, so the label is
    // expected only if the payload named one.
    if (c.expected.status == "done" && c.kind == "label" && payload.contains("label"))
      EXPECT_TRUE(after->labels.contains("Work"));
    // put() stores the message unread and without labels, so finding it so again shows that a
    // refused or failed request changed nothing.
    if (c.expected.status != "done") {
      EXPECT_FALSE(after->seen);
      EXPECT_TRUE(after->labels.isEmpty());
    }
  }
  // The preferences object is shared by the whole process and outlives each world, so the
  // permission is turned off again for the tests that follow.
  Prefs::shared().setMCPAllowActions(false);
}

// The permission is off for the whole test. The mark_read row is refused while both drafts are
// saved, which shows that drafts do not depend on it.
TEST(MCPRequests, RowsWrittenByAnotherProgramAreAppliedInIdOrderWithinOnePass) {
  EngineWorld w("mcp-sqlite3");
  w.engine->start();
  Prefs::shared().setMCPAllowActions(false);
  const MailMessage m = w.put("acct1", "INBOX", 1, "Hello");
  QProcess sqlite;
  // The insert gives no status, so the rows are picked up through the column's default. Starting
  // from an empty table, they receive the ids 1, 2 and 3 that the checks below use.
  sqlite.start("/usr/bin/sqlite3",
               {w.dbPath, QString("INSERT INTO mcp_requests(kind, payload, created) VALUES "
                                  "('mark_read', '{\"id\":\"%1\"}', 0), ('draft', '{\"subject\":\"Hi\"}', 0), "
                                  "('draft', '[1,2]', 0);")
                              .arg(m.id)});
  ASSERT_TRUE(sqlite.waitForFinished(30'000));
  ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
  duties(w);
  EXPECT_EQ(outcome(*w.store, 1).status, "refused");
  EXPECT_EQ(outcome(*w.store, 1).result, kRefused);
  EXPECT_EQ(outcome(*w.store, 2).status, "done");
  EXPECT_EQ(outcome(*w.store, 2).result, "Saved to Drafts in user1@example.test");
  // A payload that is not an object of strings reads as empty: still a draft.
  EXPECT_EQ(outcome(*w.store, 3).status, "done");
  EXPECT_FALSE(w.get(m.id)->seen);
  // Handled rows are not read again.
  duties(w);
  // Two drafts were uploaded by the first pass. The number must still be 2 after the second, or a
  // finished row would have been applied again.
  EXPECT_EQ(w.sync().appended.size(), 2u);
}

TEST(MCPRequests, DraftsPickTheirAccountAndAreBuiltAsAsked) {
  EngineWorld w("mcp-drafts", {"acct1", "acct2"});
  w.engine->start();
  // The original lies in the second account and carries a Reply-To and an earlier reference. The
  // reply has to take its account, its recipient and its thread headers from this row.
  const MailMessage original = w.put("acct2", "INBOX", 5, "Lunch?", FolderRole::inbox, [](MailMessage &m) {
    m.replyTo = {Address{"List", "list@example.net"}};
    m.references = {"<root@example.net>"};
  });
  // The address differs from the account's own only in case and must still select the second
  // account rather than the first in the list.
  const auto fromCase = w.store->enqueueRequest(
      "draft", {{"from", "USER2@Example.TEST"}, {"to", "Bob <bob@example.net>"}, {"subject", "Plan"},
                {"body", "a < b & \"c\"\nnext"}});
  const auto reply = w.store->enqueueRequest("draft", {{"reply_to_id", original.id}, {"body", "Yes"}});
  duties(w);
  EXPECT_EQ(outcome(*w.store, *fromCase).result, "Saved to Drafts in user2@example.test");
  EXPECT_EQ(outcome(*w.store, *reply).result, "Saved to Drafts in user2@example.test");
  ASSERT_EQ(w.sync("acct2").appended.size(), 2u);
  // The reply names no sender. An empty first account shows that it followed the original message
  // instead of falling back to the first account.
  EXPECT_TRUE(w.sync("acct1").appended.empty());
  const auto &first = w.sync("acct2").appended[0];
  EXPECT_EQ(first.role, FolderRole::drafts);
  EXPECT_EQ(first.flags, QStringList({"\\Draft", "\\Seen"}));
  const ParsedMessage parsed = MIMEParser::read(first.raw);
  // The plain body becomes HTML: the markup characters and quotes are escaped and the line break
  // turns into a br tag. Left unescaped, the "<" of "a < b" could be read as the start of a tag.
  EXPECT_EQ(parsed.html.value_or(""),
            "<div style=\"font-family:-apple-system,Helvetica,Arial,sans-serif;font-size:14px\">"
            "a &lt; b &amp; &quot;c&quot;<br>next</div>");
  EXPECT_EQ(parsed.headers.value(u"Subject").value_or(""), "Plan");
  EXPECT_TRUE(first.raw.contains("To: Bob <bob@example.net>"));
  EXPECT_EQ(w.engine->toastText(), "Draft saved");

  const QByteArray &second = w.sync("acct2").appended[1].raw;
  EXPECT_TRUE(second.contains("To: List <list@example.net>"));
  EXPECT_TRUE(second.contains("Subject: Re: Lunch?"));
  EXPECT_TRUE(second.contains("In-Reply-To: " + original.messageID.toUtf8()));
  // The references are the original's own list followed by its Message-ID. The second one stands
  // on a folded line, which in a mail header begins with a space.
  EXPECT_TRUE(second.contains("References: <root@example.net>\r\n " + original.messageID.toUtf8()));
  // The uploads must prompt the account's synchronisation. The test asks for at least one poke and
  // leaves open whether two drafts cause one or two.
  EXPECT_GE(w.sync("acct2").pokes, 1);
}

TEST(MCPRequests, ADraftThatCannotBeSavedIsFailedNotDone) {
  {
    EngineWorld w("mcp-noaccount", {});
    w.engine->start();
    const auto id = w.store->enqueueRequest("draft", {{"subject", "x"}});
    duties(w);
    EXPECT_EQ(outcome(*w.store, *id).status, "failed");
    EXPECT_EQ(outcome(*w.store, *id).result, "No account");
  }
  {
    EngineWorld w("mcp-offline", {"acct1"});
    w.accounts[0].enabled = false;  // no synchronisation runs for it
    // The restart makes the engine work from the edited account list. The account then exists but
    // has no synchronisation that could upload a draft.
    w.restart();
    w.engine->start();
    const auto id = w.store->enqueueRequest("draft", {{"subject", "x"}});
    duties(w);
    EXPECT_EQ(outcome(*w.store, *id).status, "failed");
    EXPECT_TRUE(outcome(*w.store, *id).result.startsWith("Draft not saved"));
  }
  {
    EngineWorld w("mcp-upload-fails", {"acct1"});
    w.engine->start();
    // The fake is told to fail after start(), so the request is taken up normally and only the
    // upload goes wrong. The stored result adds a prefix to the server's text, while the toast
    // shows that text alone.
    w.sync().reply = FakeSync::Reply::fail;
    w.sync().failure = MailNetError::server("NO [TRYCREATE] Drafts does not exist");
    const auto id = w.store->enqueueRequest("draft", {{"subject", "x"}});
    duties(w);
    EXPECT_EQ(outcome(*w.store, *id).status, "failed");
    EXPECT_EQ(outcome(*w.store, *id).result, "Draft not saved: NO [TRYCREATE] Drafts does not exist");
    EXPECT_EQ(w.engine->toastText(), "NO [TRYCREATE] Drafts does not exist");
  }
}

// Two running copies of the application read the same pending rows; each
// row is applied by one of them only. Here the second copy's pass runs in
// the middle of the first one's, while it applies its first row.
TEST(MCPRequests, TwoRunningCopiesApplyEachRequestOnce) {
  EngineWorld w("mcp-two-copies");
  // The labels must cause a server call, because the hook below runs the second engine from inside
  // that call.
  w.accounts[0].provider = ProviderKind::gmail;  // labels then reach the server
  w.restart();
  w.engine->start();
  Prefs::shared().setMCPAllowActions(true);
  const MailMessage first = w.put("acct1", "INBOX", 1, "First");
  const MailMessage second = w.put("acct1", "INBOX", 2, "Second");
  const auto one = w.store->enqueueRequest("label", {{"id", first.id}, {"label", "Work"}});
  const auto two = w.store->enqueueRequest("label", {{"id", second.id}, {"label", "Work"}});
  ASSERT_TRUE(one && two);

  // The second copy has its own connection to the same database file, as a second process would.
  // The store is declared before its engine so that it is destroyed after it.
  MailStore otherStore(w.dbPath);
  MailEngine other(w.clock, &w.services);
  other.setStore(&otherStore);
  other.setAccounts(w.accounts);
  bool ran = false;
  w.sync().onCall = [&](const FakeSync::Call &) {
    // The flag is set before the second pass begins, so calls made during that pass or later do
    // not start it again.
    if (ran) return;
    ran = true;
    other.processMCPRequests();
  };
  // This pass has already taken the first row when the hook fires, so the second engine can take
  // only the other one. When control returns here, that row has to be found taken and skipped.
  w.engine->processMCPRequests();
  w.settle();
  ASSERT_TRUE(ran);
  // A label applied twice would be added and then taken off again.
  EXPECT_EQ(w.get(first.id)->labels, QStringList{"Work"});
  EXPECT_EQ(w.get(second.id)->labels, QStringList{"Work"});
  for (qint64 id : {*one, *two}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(outcome(*w.store, id).status, "done");
  }
  Prefs::shared().setMCPAllowActions(false);
}

// A row a run took and never finished (it ended in between) is failed at the
// next start rather than applied again or left waiting.
TEST(MCPRequests, ARowLeftApplyingByAnEarlierRunIsFailed) {
  EngineWorld w("mcp-interrupted");
  const MailMessage m = w.put("acct1", "INBOX", 1, "Hello");
  const auto id = w.store->enqueueRequest("mark_read", {{"id", m.id}});
  ASSERT_TRUE(id);
  // Claiming by hand puts the row in the state left by a run that ended midway. It has to happen
  // before start(), since that is when leftover claims are failed.
  ASSERT_TRUE(w.store->claimMCPRequest(*id));
  EXPECT_FALSE(w.store->claimMCPRequest(*id)) << "taken once";
  // With the permission on, an unread message can only mean that the leftover row was not applied.
  // With it off, a refusal would look the same.
  Prefs::shared().setMCPAllowActions(true);
  w.engine->start();
  duties(w);
  EXPECT_EQ(outcome(*w.store, *id).status, "failed");
  EXPECT_FALSE(outcome(*w.store, *id).result.isEmpty());
  EXPECT_FALSE(w.get(m.id)->seen);
  Prefs::shared().setMCPAllowActions(false);
}

// The real MCP server queues the requests; the engine applies them.
TEST(MCPRequests, RequestsQueuedByTheServerProgramAreApplied) {
  const QString server = binaryDir() + "/src/mcp_server/quirn-mcp";
  if (!QFile::exists(server)) GTEST_SKIP() << "the MCP server is not built";
  EngineWorld w("mcp-server-program");
  // The server is started without arguments and finds the database in the application's own
  // directory, so the world's store is moved there. SQLite creates a missing file but not a
  // missing directory, hence mkpath first, and the restart gives the engine the new store.
  QDir().mkpath(appSupportDirectory());
  w.store = std::make_unique<MailStore>(appSupportDirectory() + "/mail.sqlite");
  w.restart();
  w.engine->start();
  const MailMessage m = w.put("acct1", "INBOX", 1, "Hello");
  // The refused round has to come first. Once the allowed round has marked the message as read, a
  // refusal could no longer be told from its flag.
  for (bool allowed : {false, true}) {
    SCOPED_TRACE(allowed ? "allowed" : "not allowed");
    Prefs::shared().setMCPAllowActions(allowed);
    QProcess mcp;
    mcp.start(server, {});
    ASSERT_TRUE(mcp.waitForStarted());
    // Messages on the server's input are separated by newlines, so each one is written as compact
    // JSON on a single line. Indented output would split one request into several lines.
    auto call = [](int id, const QString &tool, const QJsonObject &args) {
      return QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                                       {"params", QJsonObject{{"name", tool}, {"arguments", args}}}})
                 .toJson(QJsonDocument::Compact) +
             "\n";
    };
    mcp.write(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})"
              "\n");
    mcp.write(call(1, "mark_read", {{"id", m.id}}));
    mcp.write(call(2, "draft_email", {{"to", "bob@example.net"}, {"subject", "From the assistant"}, {"body", "Hi"}}));
    // Closing the input tells the server that no more requests will come, so it can finish and
    // exit. Without this the wait below would run into its limit.
    mcp.closeWriteChannel();
    ASSERT_TRUE(mcp.waitForFinished(60'000));
    ASSERT_EQ(mcp.exitCode(), 0) << mcp.readAllStandardError().toStdString();
    // Only pending rows are read, so the second round does not see the two the first one handled.
    // Ordered by id, the mark_read request comes first and the draft second, as they were sent.
    QList<MCPRequest> pending = w.store->queryMCPRequests("SELECT * FROM mcp_requests WHERE status='pending' ORDER BY id");
    ASSERT_EQ(pending.size(), 2) << mcp.readAllStandardOutput().toStdString();
    duties(w);
    const Outcome read = outcome(*w.store, pending[0].id);
    const Outcome draft = outcome(*w.store, pending[1].id);
    EXPECT_EQ(read.status, allowed ? "done" : "refused");
    EXPECT_EQ(read.result, allowed ? "OK" : kRefused);
    EXPECT_EQ(w.get(m.id)->seen, allowed);
    EXPECT_EQ(draft.status, "done");
    EXPECT_EQ(draft.result, "Saved to Drafts in user1@example.test");
  }
  Prefs::shared().setMCPAllowActions(false);
}

}  // namespace
