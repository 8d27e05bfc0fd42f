// Change requests queued in mcp_requests: the rows, the request numbers and
// the failures, in-process on the seeded database.
#include "mcp_server/mcp_tools.h"
#include "model/label_name.h"

#include "support/mcp_fixture.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QRegularExpression>

namespace quirn {
namespace {

// A row with its payload already parsed, so tests compare JSON objects and neither key order nor
// spacing in the stored text matters. A NULL in kind, payload or status reads as empty text; only
// result keeps the difference, through resultNull.
struct Row {
  qint64 id;
  QString kind;
  QJsonObject payload;
  double created;
  QString status;
  bool resultNull;
};

// The tests write to the mailbox, so each one seeds a folder of its own, named after the test, and
// starts with no requests from another. A test needs a unique name within whatever shares that
// folder root.
class ChangeRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = test::seedMailFolder(QString::fromLatin1(
        ::testing::UnitTest::GetInstance()->current_test_info()->name()));
    store_ = std::make_unique<MailStore>(folder_.database);
    tools_ = std::make_unique<MCPTools>(*store_, folder_.accounts);
  }
  ToolAnswer call(const char *name, const QJsonObject &args) {
    return tools_->callTool(QString::fromLatin1(name), args);
  }
  // Reads the whole table again at each call. The order by id is what lets the tests take back()
  // as the latest request and index the list in call order.
  QList<Row> rows() {
    QList<Row> out;
    store_->queryRows("SELECT id, kind, payload, created, status, result FROM mcp_requests ORDER BY id", {},
                      [&](const MailStore::Row &r) {
                        out.append({r.int64("id"), r.string("kind").value_or(""),
                                    QJsonDocument::fromJson(r.string("payload").value_or("").toUtf8()).object(),
                                    r.real("created").value_or(0), r.string("status").value_or(""),
                                    !r.string("result").has_value()});
                      });
    return out;
  }
  // Takes the digits out of the first "(#N)" in an answer: "Draft queued (#7). ..." gives 7. An
  // answer without a number records a failure and yields 0, and the test goes on.
  static qint64 number(const ToolAnswer &a) {
    const QRegularExpressionMatch m = QRegularExpression(R"(\(#(\d+)\))").match(a.text);
    EXPECT_TRUE(m.hasMatch()) << a.text.toStdString();
    return m.captured(1).toLongLong();
  }

  // The order of these members matters: tools_ is built on *store_, so it is declared after the
  // store and destroyed before it.
  test::SeededFolder folder_;
  std::unique_ptr<MailStore> store_;
  std::unique_ptr<MCPTools> tools_;
};

// Seeded messages, with ids in the form account|folder|uid. They have to exist in the seed file
// with the senders and recipients the cases below count on.
const char *W1 = "acc-work|INBOX|101", *W2 = "acc-work|Sent|201", *W3 = "acc-work|INBOX|102",
           *W5 = "acc-work|INBOX|104", *H2 = "acc-home|INBOX|12";

TEST_F(ChangeRequests, DraftReplyAddressing) {
  const struct {
    const char *what;
    QJsonObject args;
    QJsonObject payload;
  } cases[] = {
      {"reply-to wins over the sender; reply all leaves own addresses out",
       {{"id", W1}, {"body", "ok"}, {"reply_all", true}},
       {{"reply_to_id", W1}, {"to", "Alice Finance <finance@people.example>"},
        {"cc", "Bob <bob@people.example>"}, {"subject", "Re: Budget for Q3"}, {"body", "ok"}}},
      {"without reply all no copies",
       {{"id", W1}, {"body", "ok"}},
       {{"reply_to_id", W1}, {"to", "Alice Finance <finance@people.example>"}, {"cc", ""},
        {"subject", "Re: Budget for Q3"}, {"body", "ok"}}},
      {"reply_all must be the boolean true",
       {{"id", W1}, {"body", "ok"}, {"reply_all", "true"}},
       {{"reply_to_id", W1}, {"to", "Alice Finance <finance@people.example>"}, {"cc", ""},
        {"subject", "Re: Budget for Q3"}, {"body", "ok"}}},
      {"own sent message goes to its recipients; Re: kept",
       {{"id", W2}, {"body", ""}},
       {{"reply_to_id", W2}, {"to", "Alice Able <alice@people.example>"}, {"cc", ""},
        {"subject", "Re: Budget for Q3"}, {"body", ""}}},
      {"an alias in other letter case is own",
       {{"id", W5}, {"body", "b"}},
       {{"reply_to_id", W5}, {"to", "Dana <dana@people.example>"}, {"cc", ""},
        {"subject", "Re: Minutes"}, {"body", "b"}}},
      {"own address in capitals",
       {{"id", H2}, {"body", "b"}},
       {{"reply_to_id", H2}, {"to", "robin@home.example"}, {"cc", ""},
        {"subject", "Re: Note to self"}, {"body", "b"}}},
      {"reply all keeps the other recipients and drops own addresses",
       {{"id", W3}, {"body", "b"}, {"reply_all", true}},
       {{"reply_to_id", W3}, {"to", "\"Carol, C.\" <carol@people.example>"},
        {"cc", "\"Dana D Doe\" <dana@people.example>"},
        {"subject", QString::fromUtf8("Re: Lunch on Friday? \U0001F355")}, {"body", "b"}}},
  };
  // The cases share one database and their rows pile up, so each looks only at the last row: after
  // the third case there are three drafts and the third is compared.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const ToolAnswer a = call("draft_reply", c.args);
    ASSERT_FALSE(a.isError) << a.text.toStdString();
    EXPECT_TRUE(a.text.startsWith("Draft queued (#"));
    const QList<Row> all = rows();
    // Has to stop the test, because back() on an empty list is undefined.
    ASSERT_FALSE(all.isEmpty());
    EXPECT_EQ(all.back().id, number(a));
    EXPECT_EQ(all.back().kind, "draft");
    EXPECT_EQ(all.back().payload, c.payload);
  }
}

// The prefix counts as present in upper or lower case and with or without a space after the colon,
// and the subject is then kept as it is. The colon is part of the match, so "Regarding" still gets
// a prefix, and a forward mark does not replace it: "Fwd: forwarded" becomes "Re: Fwd: forwarded".
TEST_F(ChangeRequests, SubjectPrefix) {
  const struct {
    const char *subject;
    const char *reply;
  } cases[] = {
      {"re: lower", "re: lower"}, {"RE: upper", "RE: upper"}, {"Re:tight", "Re:tight"},
      {"Fwd: forwarded", "Re: Fwd: forwarded"}, {"", "Re: "}, {"Regarding", "Re: Regarding"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.subject);
    // The same message gets a new subject for each case, so the reply has to be built from the row
    // as it stands at the call. A copy kept from an earlier call would show the previous subject.
    ASSERT_TRUE(store_->run("UPDATE messages SET subject=? WHERE id=?", {QString::fromUtf8(c.subject), W3}));
    const ToolAnswer a = call("draft_reply", {{"id", W3}, {"body", "x"}});
    ASSERT_FALSE(a.isError);
    EXPECT_EQ(rows().back().payload["subject"].toString(), QString::fromUtf8(c.reply));
  }
}

// Makes five calls, then checks that they left five pending rows in the same order. The payload
// holds what the application needs to act: a label request without a label keeps the key out,
// while a draft always carries its five address and text fields.
TEST_F(ChangeRequests, RowsAsTheApplicationReadsThem) {
  const double before = folder_.now;
  const ToolAnswer archive = call("archive", {{"id", W3}});
  const ToolAnswer read = call("mark_read", {{"id", W3}});
  const ToolAnswer label = call("label", {{"id", W3}, {"label", "Follow up"}});
  const ToolAnswer bare = call("label", {{"id", W3}});
  const ToolAnswer email = call("draft_email", {});
  // The four mail changes share one answer, which makes them depend on a user setting. Drafts are
  // checked apart because their answer promises something else.
  for (const ToolAnswer *a : {&archive, &read, &label, &bare})
    EXPECT_EQ(a->text, QString::fromUtf8("Request queued (#%1). Quirn applies it if the user has allowed "
                                         "AI apps to change mail (Settings \u203a AI).")
                           .arg(number(*a)));
  EXPECT_EQ(email.text, QString("Draft queued (#%1). Quirn saves it to Drafts within a minute; the "
                                "user reviews and sends it.")
                            .arg(number(email)));

  const QList<Row> all = rows();
  ASSERT_EQ(all.size(), 5);
  const QList<QPair<QString, QJsonObject>> expected{
      {"archive", {{"id", W3}}},
      {"mark_read", {{"id", W3}}},
      {"label", {{"id", W3}, {"label", "Follow up"}}},
      {"label", {{"id", W3}}},
      {"draft", {{"to", ""}, {"cc", ""}, {"subject", ""}, {"body", ""}, {"from", ""}}},
  };
  // Listed in the order of the calls above, which is also the order of the expected rows; the loop
  // pairs all three lists by index.
  const qint64 numbers[] = {number(archive), number(read), number(label), number(bare), number(email)};
  // Starts one second below the seed's time, so the strict comparison in the loop accepts a first
  // row stamped exactly at that time.
  double lastCreated = before - 1;
  for (qsizetype i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(all[i].id, numbers[i]);
    if (i > 0) EXPECT_EQ(all[i].id, all[i - 1].id + 1); // consecutive on an idle database
    EXPECT_EQ(all[i].kind, expected[i].first);
    EXPECT_EQ(all[i].payload, expected[i].second);
    EXPECT_EQ(all[i].status, "pending");
    EXPECT_TRUE(all[i].resultNull);
    // Creation times must rise strictly from row to row, in step with the ids.
    EXPECT_GT(all[i].created, lastCreated);
    lastCreated = all[i].created;
  }
  // The server never touches the message itself.
  const std::optional<MailMessage> m = store_->message(W3);
  // The three checks that follow match the three kinds of change queued above: mark_read would set
  // seen, label would fill labels and archive would move the message out of the inbox.
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->seen);
  EXPECT_TRUE(m->labels.isEmpty());
  EXPECT_EQ(m->folderRole, FolderRole::inbox);
}

// Covers three stages of refusal: arguments missing or of the wrong type, a message that does not
// exist, and a label that is not allowed. The number 5 as an id is treated like an unknown
// message, not turned into text. Labels with a comma or line break get the general refusal, while
// system names get the specific text from labelNameProblem, which must return a value for them or
// the dereference is undefined.
TEST_F(ChangeRequests, FailuresQueueNothing) {
  const struct {
    const char *tool;
    QJsonObject args;
    QString text;
  } cases[] = {
      {"draft_reply", {{"id", W3}}, "Need id and body."},
      {"draft_reply", {{"body", "b"}}, "Need id and body."},
      {"draft_reply", {{"id", "missing"}, {"body", "b"}}, "Need id and body."},
      {"draft_reply", {{"id", W3}, {"body", QJsonValue::Null}}, "Need id and body."},
      {"archive", {{"id", "missing"}}, "No message with that id."},
      {"mark_read", {}, "No message with that id."},
      {"label", {{"id", 5}, {"label", "x"}}, "No message with that id."},
      {"label", {{"id", W3}, {"label", "Work,Home"}}, labelRefusal()},
      {"label", {{"id", W3}, {"label", "Work\r\nBcc: x"}}, labelRefusal()},
      {"label", {{"id", W3}, {"label", "\n"}}, labelRefusal()},
      {"label", {{"id", W3}, {"label", "\r"}}, labelRefusal()},
      // System labels: on Gmail adding \Trash trashes the message.
      {"label", {{"id", W3}, {"label", "\\Trash"}}, *labelNameProblem("\\Trash")},
      {"label", {{"id", W3}, {"label", "\\Spam"}}, *labelNameProblem("\\Spam")},
      {"label", {{"id", W3}, {"label", "Trash"}}, *labelNameProblem("Trash")},
      {"label", {{"id", W3}, {"label", "[Gmail]/Spam"}}, *labelNameProblem("[Gmail]/Spam")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.tool + QJsonDocument(c.args).toJson(QJsonDocument::Compact).toStdString());
    EXPECT_EQ(call(c.tool, c.args), (ToolAnswer{c.text, true}));
  }
  // One check after the loop covers all the cases, since nothing in it removes rows: a request
  // queued by a refused call would still be here.
  EXPECT_TRUE(rows().isEmpty());
}

// When the insert fails the answer is an error, never "queued" with some
// other row's number.
TEST_F(ChangeRequests, FailedInsertIsAnError) {
  ASSERT_FALSE(call("archive", {{"id", W3}}).isError); // one row exists already
  // The trigger fails only the insert. Reading the message and checking the arguments still work,
  // so each tool gets as far as queueing before it meets the error.
  ASSERT_TRUE(store_->exec(
      "CREATE TRIGGER refuse_requests BEFORE INSERT ON mcp_requests BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
  for (const auto &[tool, args] : QList<QPair<const char *, QJsonObject>>{
           {"draft_email", {{"to", "a@b.example"}}},
           {"draft_reply", {{"id", W3}, {"body", "x"}}},
           {"archive", {{"id", W3}}},
           {"label", {{"id", W3}, {"label", "x"}}}}) {
    SCOPED_TRACE(tool);
    const ToolAnswer a = call(tool, args);
    EXPECT_TRUE(a.isError);
    EXPECT_EQ(a.text, queueFailure());
  }
  // The archive request made before the trigger existed is the one row left.
  EXPECT_EQ(rows().size(), 1);
}

// Another row written right after ours (here by a trigger, as another server
// process could) must not become our request number.
TEST_F(ChangeRequests, NumberIsTheInsertedRowEvenWhenAnotherFollows) {
  // The WHEN clause keeps the echoed row from causing another echo where recursive triggers are
  // switched on.
  ASSERT_TRUE(store_->exec(
      "CREATE TRIGGER echo_request AFTER INSERT ON mcp_requests WHEN NEW.kind != 'other' BEGIN "
      "INSERT INTO mcp_requests(kind, payload, created) VALUES('other', '{}', 0); END"));
  const qint64 first = number(call("mark_read", {{"id", W3}}));
  const qint64 second = number(call("draft_email", {{"subject", "two"}}));
  // Two calls leave four rows: mark_read, other, draft, other. Our requests are therefore at index
  // 0 and 2; a number read from the highest id would point at index 1 and 3 instead.
  const QList<Row> all = rows();
  ASSERT_EQ(all.size(), 4);
  EXPECT_EQ(first, all[0].id);
  EXPECT_EQ(all[0].kind, "mark_read");
  EXPECT_EQ(second, all[2].id);
  EXPECT_EQ(all[2].payload["subject"].toString(), "two");
}

} // namespace
} // namespace quirn
