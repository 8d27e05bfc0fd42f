// The AI bar's two requests on the compose model, through the AI client to
// the stand-in provider on loopback: what is sent (the conversation, the body
// without its signature), how the answer enters the body (as plain text,
// "[Name]" filled, the signature kept), and a window gone before the answer.
#include "accounts/account_store.h"
#include "ai/ai_client.h"
#include "peers/fake_ai_provider.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "ui/compose/compose_model.h"
#include "ui/compose/rich_text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>

using namespace quirn;
using quirn::test::FakeAIProvider;

namespace {

// Milliseconds, and an upper bound: qWaitFor returns as soon as its condition holds, so the large
// value costs time only when a test fails.
constexpr int kWait = 60000;

class ComposeAI : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(fake_.running());
    // Prefs is shared by the whole process and client_ already exists when SetUp runs, so the
    // client has to take the provider and its address from Prefs at request time. Setting them
    // here points each test at its own fake_.
    Prefs::shared().setAiProvider(AIProvider::ollama);
    Prefs::shared().setAiBaseURL(fake_.base().toString());
    account_.id = "ai-acct";
    account_.email = "ann@example.com";
    account_.displayName = "Ann Lee";
    account_.signatureHTML = "<p>-- Ann</p>";
  }

  ComposeContext context() {
    ComposeContext c;
    const Account a = account_;
    // The lambda holds its own copy of the account, so the context doesn't depend on account_
    // afterwards. An id other than that account's gives nullopt.
    c.account = [a](const QString &id) { return id == a.id ? std::optional<Account>(a) : std::nullopt; };
    c.store = &MailStore::shared();
    c.ai = &client_;
    return c;
  }

  // The order matters. loadInitialText puts the signature into the document, and a new QTextCursor
  // stands at position 0, so the typed text lands above it: "kept" gives "kept\n\n-- Ann". The
  // caller owns the document and declares it before the model, so it outlives the model.
  std::unique_ptr<ComposeModel> model(ComposeDraft d, QTextDocument &doc, const QString &typed) {
    d.accountID = account_.id;
    auto m = std::make_unique<ComposeModel>(d, context());
    m->setTextDocument(&doc);
    m->loadInitialText();
    QTextCursor(&doc).insertText(typed);
    return m;
  }

  // The user message of the last request.
  QString sentText() {
    // A request without messages gives an empty array here, and the helper then returns an empty
    // string instead of calling last() on nothing.
    const QJsonArray messages = fake_.lastBody()["messages"].toArray();
    return messages.isEmpty() ? QString() : messages.last().toObject()["content"].toString();
  }

  FakeAIProvider fake_;
  AIClient client_{Prefs::shared(), AccountStore::shared(), MailStore::shared()};
  Account account_;
};

TEST_F(ComposeAI, DraftFillsTheNameAndKeepsTheSignature) {
  // The provider gives the same answer in each row, so the differences in body come from the
  // recipients alone. "Bob Stone" fills in as "Bob", a bare address as the part before the @, and
  // a Cc recipient isn't used, so "[Name]" stays. The lowercase "[name]" stays in all three rows,
  // which shows that the match is case-sensitive.
  const struct {
    const char *name;
    QList<Address> to;
    QList<Address> cc;
    const char *body;
  } cases[] = {
      {"a two-word name", {{QString("Bob Stone"), "bob@example.net"}}, {}, "Hi Bob, see you, Bob. [name]"},
      {"an address only", {{std::nullopt, "carol@example.org"}}, {}, "Hi carol, see you, carol. [name]"},
      {"Cc only", {}, {{QString("Dan Roe"), "dan@example.org"}}, "Hi [Name], see you, [Name]. [name]"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one provider, so it is reset before the row's answer is scripted.
    fake_.reset();
    fake_.script(QJsonArray{QJsonObject{{"answer", "Hi [Name], see you, [Name]. [name]"}}});
    ComposeDraft d;
    d.to = c.to;
    d.cc = c.cc;
    QTextDocument doc;
    auto m = model(d, doc, "my own words");
    m->setAiInstruction("  say hello  ");
    m->runAIDraft();
    // The request is asynchronous: the answer can come in only while qWaitFor runs the event loop,
    // so the model must still be busy here.
    EXPECT_TRUE(m->aiBusy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m->aiBusy(); }, kWait));
    EXPECT_EQ(m->aiErrorText(), "");
    EXPECT_EQ(doc.toPlainText(), QString(c.body) + "\n\n-- Ann");
    // Success clears the instruction. The failure test further down checks the opposite, that a
    // failed request keeps it.
    EXPECT_EQ(m->aiInstruction(), "");
    // The body went without its signature, the instruction trimmed.
    EXPECT_TRUE(sentText().contains("What the user has written so far:\nmy own words\n\n")) << sentText().toStdString();
    EXPECT_TRUE(sentText().endsWith("What to write: say hello")) << sentText().toStdString();
    EXPECT_FALSE(sentText().contains("-- Ann")) << sentText().toStdString();
  }
}

TEST_F(ComposeAI, DraftSendsTheConversationOfTheAnsweredMessage) {
  MailMessage first;
  first.id = "ai-m1";
  first.account = account_.id;
  first.folder = "INBOX";
  first.threadID = "ai-thread";
  first.subject = "Lunch";
  first.from = {QString("Bob Stone"), "bob@example.net"};
  first.date = QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);
  first.snippet = "Shall we meet at noon";
  first.uid = 1;
  // The draft carries just the id of the message it answers, so the conversation in the request
  // has to be looked up in the store. The message must be there before runAIDraft is called.
  ASSERT_TRUE(MailStore::shared().upsertMessages(first));
  fake_.script(QJsonArray{QJsonObject{{"answer", "Noon works."}}});
  ComposeDraft d;
  d.to = {first.from};
  d.replyToMessageID = first.id;
  QTextDocument doc;
  auto m = model(d, doc, "");
  m->setAiInstruction("accept");
  m->runAIDraft();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !m->aiBusy(); }, kWait));
  // startsWith also checks the order: the conversation comes ahead of the other parts of the user
  // message.
  EXPECT_TRUE(sentText().startsWith("The conversation so far:\nFrom: Bob Stone <bob@example.net>")) << sentText().toStdString();
  EXPECT_TRUE(sentText().contains("Subject: Lunch")) << sentText().toStdString();
}

TEST_F(ComposeAI, FixGrammarSendsTheBodyAloneAndAnEmptyInstructionNothing) {
  fake_.script(QJsonArray{QJsonObject{{"answer", "I have a cat."}}});
  QTextDocument doc;
  auto m = model(ComposeDraft{}, doc, "I has a cat");
  m->setAiInstruction("   ");
  // Three spaces trim to an empty instruction, so the call returns without turning busy and no
  // request goes out. The scripted answer stays unused and is there for fixGrammar below.
  m->runAIDraft();
  EXPECT_FALSE(m->aiBusy());
  EXPECT_EQ(fake_.requests().size(), 0);
  m->fixGrammar();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !m->aiBusy(); }, kWait));
  // Compared for equality, not with contains: a heading, a conversation or the signature around
  // the text would fail the test.
  EXPECT_EQ(sentText(), "I has a cat");
  EXPECT_EQ(doc.toPlainText(), "I have a cat.\n\n-- Ann");
}

// Markup in an answer is text: it stays literal and loads nothing.
TEST_F(ComposeAI, AnswerMarkupStaysLiteral) {
  // Listening without a port lets the system pick a free one, which goes into the img address
  // below. If the document loaded that picture, the load would show up as a connection here.
  QTcpServer trap;
  ASSERT_TRUE(trap.listen(QHostAddress::LocalHost));
  int hits = 0;
  QObject::connect(&trap, &QTcpServer::newConnection, [&] { ++hits; });
  const QString answer = QString("<b>x</b><img src=http://127.0.0.1:%1/y>").arg(trap.serverPort());
  fake_.script(QJsonArray{QJsonObject{{"answer", answer}}});
  QTextDocument doc;
  auto m = model(ComposeDraft{}, doc, "");
  m->setAiInstruction("write");
  m->runAIDraft();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !m->aiBusy(); }, kWait));
  // Only the start is compared, because the signature follows the answer.
  EXPECT_TRUE(doc.toPlainText().startsWith(answer)) << doc.toPlainText().toStdString();
  QList<Attachment> images;
  // Exports the document the way markup would matter: the escaped tags show that the answer was
  // inserted as characters, not as bold text, and images would receive any picture found in the
  // document.
  const QString html = attributedTextToHTML(doc, images);
  EXPECT_TRUE(html.contains("&lt;b&gt;x&lt;/b&gt;")) << html.toStdString();
  EXPECT_TRUE(images.isEmpty());
  // There is no event to wait for when nothing should happen, so the event loop runs for half a
  // second to give a wrong load time to connect.
  QTest::qWait(500);
  EXPECT_EQ(hits, 0);
}

TEST_F(ComposeAI, AFailureKeepsTheInstructionAndAClosedWindowDropsTheAnswer) {
  fake_.script(QJsonArray{QJsonObject{{"status", 503}, {"body", R"({"error":"overloaded"})"}}});
  QTextDocument doc;
  auto m = model(ComposeDraft{}, doc, "kept");
  m->setAiInstruction("write");
  m->runAIDraft();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !m->aiBusy(); }, kWait));
  EXPECT_FALSE(m->aiErrorText().isEmpty());
  // The kept instruction also serves the second half of this test, where runAIDraft is called
  // again without setting a new one.
  EXPECT_EQ(m->aiInstruction(), "write");
  EXPECT_EQ(doc.toPlainText(), "kept\n\n-- Ann");

  // The delay holds the answer back so that the model is destroyed while its request is still
  // open.
  fake_.script(QJsonArray{QJsonObject{{"delay", 1}, {"answer", "late"}}});
  m->runAIDraft();
  // The document was declared before the model and lives on, so a late write into the body would
  // be visible in it.
  m.reset();
  // The failed request and this one make two. The count shows that the second request did reach
  // the provider, so an unchanged document isn't just the result of a request that was never made.
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake_.requests().size() == 2; }, kWait));
  // Waits past the scripted delay, so the late answer has had time to arrive before the body is
  // compared.
  QTest::qWait(1500);
  EXPECT_EQ(doc.toPlainText(), "kept\n\n-- Ann");
}

}  // namespace
