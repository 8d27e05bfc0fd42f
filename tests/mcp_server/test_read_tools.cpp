// The read tools on the seeded database, in-process: argument reading, the
// conversation lists and their SQL, and the message forms.
#include "mcp_server/mcp_tools.h"
#include "mcp_server/message_form.h"

#include "support/mcp_fixture.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace quirn {
namespace {

// Expects a successful answer and returns its JSON, array or object, so that callers need not know
// which form a tool uses. Text that is not JSON ends up as an empty object.
QJsonValue parse(const ToolAnswer &a) {
  EXPECT_FALSE(a.isError) << a.text.toStdString();
  const QJsonDocument doc = QJsonDocument::fromJson(a.text.toUtf8());
  return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

// Keeps the order of the answer, so comparing the result with a list also checks the sorting. An
// entry without an id shows up as an empty string instead of vanishing.
QStringList ids(const QJsonValue &list) {
  QStringList out;
  for (const QJsonValue &v : list.toArray()) out << v.toObject()["id"].toString();
  return out;
}

QJsonObject args(const char *json) { return QJsonDocument::fromJson(json).object(); }

// Two rules apply. A whole number is clamped to 0 to 100, even one far outside the integer range:
// 1e300 gives 100 and -1e300 gives 0. Anything that is not a whole number falls back to the
// default, so 2.5, true and the string "5" all give 20, whereas 7.0 counts as 7.
TEST(ReadTools, LimitIsAWholeNumberClampedToTheRange) {
  const struct {
    const char *arguments;
    int limit;
  } cases[] = {
      {R"({})", 20},
      {R"({"limit":7})", 7},
      {R"({"limit":7.0})", 7},
      {R"({"limit":0})", 0},
      {R"({"limit":100})", 100},
      {R"({"limit":101})", 100},
      {R"({"limit":1000000000})", 100},
      {R"({"limit":1e300})", 100},
      {R"({"limit":-1})", 0},
      {R"({"limit":-9223372036854775808})", 0},
      {R"({"limit":-1e300})", 0},
      {R"({"limit":2.5})", 20},
      {R"({"limit":"5"})", 20},
      {R"({"limit":true})", 20},
      {R"({"limit":null})", 20},
      {R"({"limit":[5]})", 20},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(readLimit(args(c.arguments)), c.limit);
  }
}

// Seeding runs once for the suite and the folder is shared; the store and the tools are new for
// each test. Rows that one test writes therefore stay in the database for the tests that run after
// it.
class SeededTools : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { folder_ = new test::SeededFolder(test::seedMailFolder("read-tools", 120)); }
  static void TearDownTestSuite() { delete folder_; }
  void SetUp() override {
    store_ = std::make_unique<MailStore>(folder_->database);
    tools_ = std::make_unique<MCPTools>(*store_, folder_->accounts);
  }
  ToolAnswer call(const char *name, const char *arguments = "{}") {
    return tools_->callTool(QString::fromLatin1(name), args(arguments));
  }
  static test::SeededFolder *folder_;
  std::unique_ptr<MailStore> store_;
  std::unique_ptr<MCPTools> tools_;
};
test::SeededFolder *SeededTools::folder_ = nullptr;

// SQLite reads a negative LIMIT as no limit at all, so -1 has to become 0 before it reaches a
// query. The 120 fillers make more than 100 matches, so it is the cap and not the amount of mail
// that stops the larger requests at 100.
TEST_F(SeededTools, ListsHonourTheClampedLimit) {
  const struct {
    const char *tool;
    const char *arguments;
    qsizetype count;
  } cases[] = {
      {"list_recent", R"({})", 20},
      {"list_recent", R"({"limit":-1})", 0},
      {"list_recent", R"({"limit":500})", 100},
      {"list_recent", R"({"limit":"5"})", 20},
      {"list_unread", R"({"limit":-1,"important_only":false})", 0},
      {"needs_reply", R"({"limit":-1})", 0},
      {"search_mail", R"({"query":"filler","limit":-1})", 0},
      {"search_mail", R"({"query":"filler","limit":1000})", 100},
      {"search_mail", R"({"query":"filler","limit":0})", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.arguments);
    EXPECT_EQ(parse(call(c.tool, c.arguments)).toArray().size(), c.count);
  }
}

TEST_F(SeededTools, NeedsReplyBindsEveryValue) {
  const MCPTools::Condition c = tools_->needsReplyCondition(folder_->now);
  // No address and no number reaches the SQL text.
  EXPECT_FALSE(c.sql.contains(u'@'));
  EXPECT_FALSE(c.sql.contains(u'\'' + QStringLiteral("me@")));
  EXPECT_FALSE(c.sql.contains(QString::number(qint64(folder_->now))));
  // Placeholders and values are matched by position, so a different count would shift or lose a
  // binding.
  EXPECT_EQ(c.sql.count(u'?'), c.values.size());
  ASSERT_EQ(c.values.size(), 1 + 4); // cut-off, then two addresses per account
  // The cut-off lies 21 days before the given time: 21 times 86,400 seconds is 1,814,400.
  EXPECT_DOUBLE_EQ(*c.values[0].asReal(), folder_->now - 1814400);
  QStringList bound;
  for (qsizetype i = 1; i < c.values.size(); ++i) bound << *c.values[i].asText();
  EXPECT_EQ(bound, (QStringList{"me@work.example", "robin.alias@work.example", "robin@home.example",
                                "o'neil@home.example"}));

  // The alias with an apostrophe excludes its own message, as every other
  // own address does.
  EXPECT_EQ(ids(parse(call("needs_reply"))),
            (QStringList{"acc-work|INBOX|102", "acc-gone|INBOX|1", "acc-home|INBOX|11"}));
}

TEST_F(SeededTools, NeedsReplyWithAddressesThatWouldBreakSQLText) {
  // Changes a copy, because the accounts in folder_ are shared with the other tests.
  QList<Account> odd = folder_->accounts;
  // The quote and bracket would close a string and a list if the address were pasted into the SQL,
  // and OR 1=1 would then let every message through.
  odd[0].email = QStringLiteral("x') OR 1=1 OR ('");
  // Without its alias the home account no longer owns the o'neil address, which is why message 14
  // joins the expected list.
  odd[1].aliases.clear();
  // Message 12 comes from this address and still stays out of the answer, so the capitals must not
  // matter when own addresses are compared.
  odd[1].email = QStringLiteral("ROBIN@home.example");
  MCPTools tools(*store_, odd);
  const ToolAnswer a = tools.callTool("needs_reply", {});
  // The work alias is still own; the odd address only fails to match anyone.
  EXPECT_EQ(ids(parse(a)), (QStringList{"acc-work|INBOX|102", "acc-gone|INBOX|1",
                                        "acc-home|INBOX|14", "acc-home|INBOX|11"}));
}

// The conversation query walks the rows that meet the condition newest
// first; the correlated sent-mail check runs once per row and must find its
// rows through an index, never by scanning the table.
TEST_F(SeededTools, NeedsReplyConditionUsesIndexes) {
  const MCPTools::Condition c = tools_->needsReplyCondition(folder_->now);
  QStringList plan;
  // Column 3 of EXPLAIN QUERY PLAN holds the readable step. It begins with SCAN when SQLite goes
  // through a whole table or index and with SEARCH when it seeks only the matching rows.
  ASSERT_TRUE(store_->queryRows("EXPLAIN QUERY PLAN SELECT thread_id FROM messages WHERE " + c.sql +
                                    " ORDER BY date DESC",
                                c.values, [&](const MailStore::Row &row) { plan << row.stringAt(3).value_or(""); }));
  ASSERT_FALSE(plan.isEmpty());
  bool subqueryIndexed = false;
  for (const QString &step : plan) {
    EXPECT_FALSE(step.startsWith("SCAN")) << step.toStdString();
    // The table alias s belongs to the sent-mail subquery. Finding its step proves that the
    // subquery is in the plan, which the absence of SCAN alone would not show.
    if (step.startsWith("SEARCH s USING") && step.contains("INDEX")) subqueryIndexed = true;
  }
  EXPECT_TRUE(subqueryIndexed) << plan.join(" | ").toStdString();
}

// With no own addresses the exclusion is left out of the SQL altogether, so the cut-off is the one
// value still bound.
TEST_F(SeededTools, EmptyAccountListHasNoAddressClause) {
  MCPTools tools(*store_, {});
  const MCPTools::Condition c = tools.needsReplyCondition(folder_->now);
  EXPECT_FALSE(c.sql.contains("NOT IN"));
  EXPECT_EQ(c.values.size(), 1);
  EXPECT_EQ(parse(tools.callTool("list_accounts", {})).toArray().size(), 0);
  const QJsonArray recent = parse(tools.callTool("list_recent", args(R"({"limit":1})"))).toArray();
  // An account missing from the list is shown by its id, here acc-work, in place of its address.
  EXPECT_EQ(recent[0].toObject()["account"].toString(), "acc-work");
  // Own messages now count as waiting for a reply.
  EXPECT_TRUE(ids(parse(tools.callTool("needs_reply", {}))).contains("acc-home|INBOX|12"));
}

// Both 101 and 201 have "budget" in the subject, yet only 201 is returned, because one hit stands
// for the whole conversation. A word found in 101 alone returns 101 itself. A lone quotation mark
// is an unfinished phrase and gives an empty list, not an error.
TEST_F(SeededTools, SearchKeepsOneHitPerConversation) {
  const struct {
    const char *query;
    QStringList expected;
  } cases[] = {
      {"budget", {"acc-work|Sent|201"}},
      {"attached", {"acc-work|INBOX|101"}},
      {"filename:budget", {"acc-work|INBOX|101"}},
      {"label:finance", {"acc-work|INBOX|101"}},
      {"is:starred", {"acc-work|INBOX|102"}},
      {"", {}},
      {"\"", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(ids(parse(tools_->callTool("search_mail", {{"query", QString::fromUtf8(c.query)}}))),
              c.expected);
  }
}

// Hits that repeat a conversation push the answer's last ones further down
// the list of hits; the answer is the same however far it reaches.
TEST_F(SeededTools, SearchReachesPastRepeatedConversations) {
  // The database is shared, so these rows carry a word of their own, zanzibar, that keeps the
  // search to them. They lie one minute apart with index 0 the newest, which fixes the order of
  // the hits.
  QList<MailMessage> rows;
  for (int i = 0; i < 60; ++i) {
    MailMessage m;
    m.account = "acc-work";
    m.folder = "INBOX";
    m.uid = 5000 + i;
    m.id = QString("acc-work|INBOX|%1").arg(m.uid);
    // The 40 newest share one conversation; then one conversation each.
    m.threadID = i < 40 ? QString("<zz-shared@x>") : QString("<zz-%1@x>").arg(i);
    m.messageID = QString("<zz-m%1@x>").arg(i);
    m.subject = "zanzibar notes";
    m.from = Address{QString("Zed"), "zed@x.org"};
    m.date = fromUnixSeconds(folder_->now - 60.0 * i);
    m.folderRole = FolderRole::inbox;
    rows << m;
  }
  ASSERT_TRUE(store_->upsertMessages(rows));
  // With limit 3 the first hit is 5000, and the next 39, 5001 to 5039, repeat its conversation.
  // The second and third answers are therefore hits 41 and 42, that is 5040 and 5041; a search
  // that fetched only three hits would return one.
  const struct {
    int limit;
    QStringList expected;
  } cases[] = {
      {1, {"acc-work|INBOX|5000"}},
      {3, {"acc-work|INBOX|5000", "acc-work|INBOX|5040", "acc-work|INBOX|5041"}},
      {100, [] {
         // One shared conversation and 20 single ones make 21, so a limit of 100 returns them all
         // and must end when the hits run out.
         QStringList all{"acc-work|INBOX|5000"};
         for (int i = 40; i < 60; ++i) all << QString("acc-work|INBOX|%1").arg(5000 + i);
         return all;
       }()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.limit);
    EXPECT_EQ(ids(parse(tools_->callTool("search_mail", {{"query", "zanzibar"}, {"limit", c.limit}}))), c.expected);
  }
}

// read_message gives the same answer for an absent, a numeric and an unknown id, while read_thread
// tells a missing id from an unknown conversation. Comparing whole ToolAnswer values checks the
// error flag along with the text.
TEST_F(SeededTools, ReadMessageAndThreadFailures) {
  const struct {
    const char *tool;
    const char *arguments;
    const char *text;
  } cases[] = {
      {"read_message", R"({})", "No message with that id."},
      {"read_message", R"({"id":101})", "No message with that id."},
      {"read_message", R"({"id":"acc-work|INBOX|999"})", "No message with that id."},
      {"read_thread", R"({})", "Missing id."},
      {"read_thread", R"({"id":null})", "Missing id."},
      {"read_thread", R"({"id":"t-none"})", "No conversation with that id."},
      {"nonexistent", R"({})", "Unknown tool nonexistent."},
      {"", R"({})", "Unknown tool ."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.arguments);
    EXPECT_EQ(call(c.tool, c.arguments), (ToolAnswer{QString::fromUtf8(c.text), true}));
  }
}

TEST_F(SeededTools, FullMessageForm) {
  const QJsonObject m = parse(call("read_message", R"({"id":"acc-work|INBOX|101"})")).toObject();
  // keys() returns the names sorted, so this list is alphabetical. It is the complete form: a
  // field added to the message has to be added here too.
  EXPECT_EQ(m.keys(), (QStringList{"account", "body", "category", "cc", "date", "folder", "from", "id",
                                   "labels", "snippet", "starred", "subject", "thread_id", "to", "unread"}));
  // The form shows the actual sender; the reply-to address of this message matters only when a
  // reply is drafted.
  EXPECT_EQ(m["from"].toString(), "Alice Able <alice@people.example>");
  EXPECT_EQ(m["account"].toString(), "Me@Work.example");
  EXPECT_EQ(m["cc"].toString(), "Bob <bob@people.example>, robin.alias@work.example");
  // The expected date comes from the seeding tool's manifest, so the test holds whatever time the
  // seed was given.
  EXPECT_EQ(m["date"].toString(),
            isoDateSecond(fromUnixSeconds(folder_->dates["acc-work|INBOX|101"].toDouble())));
  // The answer text is pretty-printed JSON: several lines.
  EXPECT_TRUE(call("read_message", R"({"id":"acc-work|INBOX|101"})").text.contains(u'\n'));
}

TEST(MessageForm, DatesAreUtcToTheSecond) {
  // Fractions are cut off, not rounded: .999 of a second past 09:05:00 still prints as 09:05:00.
  EXPECT_EQ(isoDateSecond(fromUnixSeconds(1738314300.999)), "2025-01-31T09:05:00Z");
  EXPECT_EQ(isoDateSecond(QDateTime::fromSecsSinceEpoch(0, Qt::UTC)), "1970-01-01T00:00:00Z");
}

// Builds up one message step by step, so the order of the assignments matters. Plain text wins
// when it is not empty, then HTML if it is present at all, then the snippet.
TEST(MessageForm, BodyChoiceAndNote) {
  MailMessage m;
  m.snippet = QStringLiteral("preview");
  EXPECT_EQ(messageBodyText(m), "preview");
  m.bodyHTML = QString();
  EXPECT_EQ(messageBodyText(m), ""); // an empty HTML body still wins over the snippet
  m.bodyHTML = QStringLiteral("<b>bold</b>");
  EXPECT_EQ(messageBodyText(m), "bold");
  m.bodyText = QString();
  EXPECT_EQ(messageBodyText(m), "bold"); // an empty plain body does not
  m.bodyText = QStringLiteral("plain");
  EXPECT_EQ(messageBodyText(m), "plain");
  // The note depends on bodyLoaded and not on the text: it is there although the message already
  // has a plain body, and goes once the flag is set.
  EXPECT_TRUE(messageWithBody(m, {}).contains("note"));
  m.bodyLoaded = true;
  EXPECT_FALSE(messageWithBody(m, {}).contains("note"));
}

// Names and kinds are paired by position, so the list has to follow the order of
// allProviderKinds() and hold a name for each kind.
TEST(MessageForm, ProviderNames) {
  const QStringList names{"Gmail", "Outlook", "iCloud", "Yahoo", "AOL", "Fastmail", "Zoho", "Other IMAP"};
  for (qsizetype i = 0; i < allProviderKinds().size(); ++i)
    EXPECT_EQ(providerDisplayName(allProviderKinds()[i]), names[i]);
}

} // namespace
} // namespace quirn
