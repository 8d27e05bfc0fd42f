// The compose model with a scripted asker: the checks before sending in
// their order, the recipients typed as text, what counts as content, and
// the body operations the writing help builds on.
#include "ui/compose/compose_model.h"

#include "engine/mail_engine.h"
#include "store/mail_store.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QTextCursor>

using namespace quirn;

namespace {

// The id "acct" is what the drafts below refer to, and "Ann Lee" is where the template test gets
// "Ann" for {my_name}. With the default empty signature the model adds nothing to the body.
Account account(const QString &signature = {}) {
  Account a;
  a.id = "acct";
  a.email = "me@example.com";
  a.displayName = "Ann Lee";
  a.signatureHTML = signature;
  return a;
}

// An engine over a private store that queues into its outbox and sends
// nothing (it is never started).
struct Fixture {
  // A fresh directory for each fixture keeps one row's queued message out of the next row's
  // checks. The store is declared before the engine, which holds a pointer to it, so the engine is
  // destroyed first.
  MailStore store{quirn::test::freshDir("compose-model") + "/mail.sqlite"};
  MailEngine engine;
  Account acct;
  Fixture(const QString &signature = {}) : acct(account(signature)) {
    engine.setStore(&store);
    // A QDBusConnection made from a name that was never connected is a disconnected one, so the
    // engine's badge and sleep handling can't touch the desktop the tests run on.
    engine.setBadgeBus(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
    engine.setSleepBus(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
    engine.setAccounts({acct});
  }
  ComposeContext context() {
    ComposeContext c;
    const Account a = acct;
    // Other ids give nullopt. The tests use the id "gone" to get a draft whose account no longer
    // exists.
    c.account = [a](const QString &id) { return id == a.id ? std::optional<Account>(a) : std::nullopt; };
    c.engine = &engine;
    c.store = &store;
    return c;
  }
};

// Answers questions from a script and records what was asked.
struct ScriptedAsker {
  QStringList answers;
  QStringList asked;
  // The returned function captures this, so the ScriptedAsker must stay alive as long as the model
  // may ask. It answers inside the call, which lets send() run through its questions before it
  // returns, so the tests can check the result on the next line.
  ComposeAsker asker() {
    return [this](const ComposeQuestion &q, std::function<void(const QString &)> answer) {
      asked << q.message;
      if (q.message == "Send without a subject?") {
        EXPECT_EQ(q.buttons, (QStringList{"Send", "Cancel"}));
        EXPECT_TRUE(q.informativeText.isEmpty());
      } else {
        // Any message other than the subject question must be the attachment one, so a new or
        // reworded question fails here.
        EXPECT_EQ(q.message, "Did you forget an attachment?");
        EXPECT_EQ(q.informativeText, "Your message mentions an attachment, but nothing is attached.");
        EXPECT_EQ(q.buttons, (QStringList{"Send Anyway", "Cancel"}));
      }
      // When the script has run out, the answer is an empty string, the same as a dismissed
      // question. An unexpected question therefore stops the send and also shows up in asked.
      answer(answers.isEmpty() ? QString() : answers.takeFirst());
    };
  }
};

TEST(ComposeModel, ChecksBeforeSendingInOrder) {
  Attachment file;
  file.index = 1;
  file.filename = "f.pdf";
  file.mimeType = "application/pdf";
  file.data = "pdf";
  // One send attempt. The signature goes into the account, pendingTo is text not yet turned into
  // recipients, answers is the script, and asked holds the questions expected in order. sent is
  // checked against both the model and the engine's queue.
  struct Row {
    const char *name;
    QList<Address> to, cc, bcc;
    QString pendingTo;
    QString subject;
    QString body;
    QString signature;
    QList<Attachment> attachments;
    QStringList answers;
    QStringList asked;
    bool sent;
    QString error;
  };
  const Address bob{std::nullopt, "bob@example.net"};
  // Rows that break more than one rule pin the order of the checks. The first has no recipient, no
  // subject and "see attached" in the body, yet expects the recipient error and no question. With
  // neither subject nor attachment, the subject question comes first, and cancelling the second
  // question still stops the send.
  const Row rows[] = {
      {"no recipient: the text, no question", {}, {}, {}, "", "", "see attached", "", {}, {}, {}, false,
       "Add at least one recipient."},
      {"Bcc only passes", {}, {}, {bob}, "", "Hi", "hello", "", {}, {}, {}, true, ""},
      {"typed recipients are committed first", {}, {}, {}, "a@example.org, B <b@example.org>", "Hi", "hello", "", {},
       {}, {}, true, ""},
      {"a subject of spaces asks", {bob}, {}, {}, "", "   ", "hello", "", {}, {"Send"}, {"Send without a subject?"},
       true, ""},
      {"no subject, cancelled", {bob}, {}, {}, "", "", "hello", "", {}, {"Cancel"}, {"Send without a subject?"}, false,
       ""},
      {"both questions in order", {bob}, {}, {}, "", "", "Please Find it", "", {}, {"Send", "Send Anyway"},
       {"Send without a subject?", "Did you forget an attachment?"}, true, ""},
      {"no subject, then the attachment question cancelled", {bob}, {}, {}, "", "", "enclosed", "", {},
       {"Send", "Cancel"}, {"Send without a subject?", "Did you forget an attachment?"}, false, ""},
      {"\"please find\" in any case", {bob}, {}, {}, "", "Hi", "PLEASE find", "", {}, {"Cancel"},
       {"Did you forget an attachment?"}, false, ""},
      {"\"ENCLOSED\"", {bob}, {}, {}, "", "Hi", "ENCLOSED you see", "", {}, {"Send Anyway"},
       {"Did you forget an attachment?"}, true, ""},
      {"a signature saying attached", {bob}, {}, {}, "", "Hi", "", "<p>Files attached are confidential</p>", {},
       {"Cancel"}, {"Did you forget an attachment?"}, false, ""},
      {"\"attach\" alone does not ask", {bob}, {}, {}, "", "Hi", "I will attach it later", "", {}, {}, {}, true, ""},
      {"with an attachment it never asks", {bob}, {}, {}, "", "Hi", "see attached", "", {file}, {}, {}, true, ""},
      {"a dismissed question does not send", {bob}, {}, {}, "", "", "hi", "", {}, {""}, {"Send without a subject?"},
       false, ""},
      {"an address the builder refuses: the reason, window open", {{std::nullopt, "bad address@example.net"}}, {}, {},
       "", "Hi", "hi", "", {}, {}, {}, false, "The address \"bad address@example.net\" can't be used."},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    // A new engine and store for each row, so lastQueued() starts out empty and a value in it can
    // only come from this row's send.
    Fixture fx(r.signature);
    ComposeDraft d;
    d.accountID = "acct";
    d.to = r.to;
    d.cc = r.cc;
    d.bcc = r.bcc;
    d.subject = r.subject;
    d.attachments = r.attachments;
    ComposeModel model(d, fx.context());
    ScriptedAsker asker{r.answers, {}};
    model.setAsker(asker.asker());
    QTextDocument doc;
    model.setTextDocument(&doc);
    model.loadInitialText();
    QTextCursor(&doc).insertText(r.body);
    model.setPendingTo(r.pendingTo);
    model.send();
    EXPECT_EQ(asker.asked, r.asked);
    // An answer left over means that a question the row expected was not asked.
    EXPECT_TRUE(asker.answers.isEmpty());
    EXPECT_EQ(model.sent(), r.sent);
    // sent() is the model's own word; this checks that a message entered the outbox exactly when
    // the model says so.
    EXPECT_EQ(fx.engine.lastQueued().has_value(), r.sent);
    // The checks before sending report through aiErrorText too, so the text isn't limited to
    // failures of the AI requests.
    EXPECT_EQ(model.aiErrorText(), r.error);
    // The question state must be cleared on each way out, whether the question was answered,
    // cancelled or dismissed.
    EXPECT_FALSE(model.asking());
    if (!r.pendingTo.isEmpty()) {
      EXPECT_EQ(model.draft().to, (QList<Address>{{std::nullopt, "a@example.org"}, {QString("B"), "b@example.org"}}));
      EXPECT_TRUE(model.pendingTo().isEmpty());
    }
  }
}

TEST(ComposeModel, CommitsTypedRecipientsOnceEach) {
  Fixture fx;
  ComposeDraft d;
  d.accountID = "acct";
  d.to = {{std::nullopt, "ann@example.org"}};
  ComposeModel model(d, fx.context());
  // Differs from the existing recipient in case only. It counts as the same address, so the list
  // stays at one entry and the typed text is still cleared.
  model.setPendingTo("ANN@example.org");
  model.setPendingCc("x@example.org, x@example.org");
  model.setPendingBcc("not an address");
  model.commitPendingRecipients();
  EXPECT_EQ(model.draft().to.size(), 1);
  EXPECT_TRUE(model.pendingTo().isEmpty());
  // Two equal addresses typed together are both kept.
  EXPECT_EQ(model.draft().cc.size(), 2);
  EXPECT_TRUE(model.draft().bcc.isEmpty());
  // Text that gives no address stays in the field instead of being thrown away, so the user can
  // still correct it.
  EXPECT_EQ(model.pendingBcc(), "not an address");
}

TEST(ComposeModel, HasContentBeyondTheSignature) {
  struct Row {
    const char *name;
    bool document;
    QString typed;
    bool attachment;
    bool expected;
  };
  // The signature and white space don't count as content: "\n \n" above the signature is still
  // empty. An attachment counts even with nothing typed.
  const Row rows[] = {
      {"only the signature", true, "", false, false},
      {"the signature and an attachment", true, "", true, true},
      {"typed text", true, "Hello", false, true},
      {"blank lines only", true, "\n \n", false, false},
      {"no editor", false, "", false, false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    Fixture fx("<p>Best, Ann</p>");
    ComposeDraft d;
    d.accountID = "acct";
    if (r.attachment) d.attachments = {Attachment{1, "a.txt", "text/plain", 1, std::nullopt, false, "a"}};
    ComposeModel model(d, fx.context());
    QTextDocument doc;
    // In the "no editor" row the model never gets a document, so hasContent has to cope without
    // one.
    if (r.document) {
      model.setTextDocument(&doc);
      model.loadInitialText();
      QTextCursor(&doc).insertText(r.typed);
    }
    EXPECT_EQ(model.hasContent(), r.expected);
  }
}

TEST(ComposeModel, ReplaceBodyKeepsTheSignatureInOneUndoStep) {
  struct Row {
    const char *name;
    QString signature;
    QString typed;  // before the initial text
    QString expected, withoutSignature;
  };
  // In the last row the document reads "Best, Ann said so\n\nBest, Ann". Looking for the signature
  // from the front would find it at position 0 and take the typed sentence for part of it; looking
  // for the last match leaves that sentence as the body.
  const Row rows[] = {
      {"no signature: the whole text", "", "old words", "new body", "old words"},
      {"a signature stays, two line feeds before it", "<p>Best, Ann</p>", "old words", "new body\n\nBest, Ann",
       "old words"},
      {"the signature's start typed above it: the last one counts", "<p>Best, Ann</p>", "Best, Ann said so",
       "new body\n\nBest, Ann", "Best, Ann said so"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    Fixture fx(r.signature);
    ComposeDraft d;
    d.accountID = "acct";
    ComposeModel model(d, fx.context());
    QTextDocument doc;
    model.setTextDocument(&doc);
    model.loadInitialText();
    QTextCursor(&doc).insertText(r.typed);
    const QString before = doc.toPlainText();
    // Has to come before replaceBody, which overwrites the text that was typed.
    EXPECT_EQ(model.bodyWithoutSignature(), r.withoutSignature);
    model.replaceBody("new body");
    EXPECT_EQ(doc.toPlainText(), r.expected);
    // A single undo must bring back the old text in full. If the removal and the insertion were
    // separate steps, the document would stop halfway.
    doc.undo();
    EXPECT_EQ(doc.toPlainText(), before);
  }
}

TEST(ComposeModel, OpensWithTheBodyAndTheSignature) {
  Fixture fx("<p>Best, <b>Ann</b></p>");
  ComposeDraft d;
  d.accountID = "acct";
  d.html = "<p>Hi there</p>";
  ComposeModel model(d, fx.context());
  EXPECT_EQ(model.initialText().toPlainText(), "Hi there\n\nBest, Ann");
  d.html.clear();
  ComposeModel reply(d, fx.context());
  // Even with an empty body the two line feeds stand before the signature, which leaves room to
  // type above it.
  EXPECT_EQ(reply.initialText().toPlainText(), "\n\nBest, Ann");
  EXPECT_EQ(reply.signatureText(), "Best, Ann");
  d.accountID = "gone";
  ComposeModel orphan(d, fx.context());
  // Without an account there is no signature, and the two line feeds that go with one are left out
  // as well.
  EXPECT_EQ(orphan.initialText().toPlainText(), "");
  EXPECT_EQ(orphan.signatureText(), "");
}

TEST(ComposeModel, InsertsTemplatesAtTheSelection) {
  Fixture fx;
  ComposeDraft d;
  d.accountID = "acct";
  d.to = {{QString("Bob Stone"), "bob@example.net"}};
  ComposeModel model(d, fx.context());
  QTextDocument doc;
  model.setTextDocument(&doc);
  QTextCursor(&doc).insertText("Dear X, bye");
  MailTemplate t;
  t.name = "Thanks";
  t.subject = "For {first_name}";
  t.body = "{first_name}";
  // 5 and 6 are positions in the document: in "Dear X, bye" they enclose the X, which the filled
  // body "Bob" replaces.
  model.insertTemplate(t, 5, 6);
  EXPECT_EQ(doc.toPlainText(), "Dear Bob, bye");
  EXPECT_EQ(model.subject(), "For Bob");
  // Undo works on the document, so it takes back the inserted body but not the subject, which is
  // still "For Bob" in the check further down.
  doc.undo();
  EXPECT_EQ(doc.toPlainText(), "Dear X, bye");
  t.subject = "Other {my_name}";
  t.body = " - {my_name}";
  // Without positions the body goes in at the end of the text.
  model.insertTemplate(t);
  EXPECT_EQ(doc.toPlainText(), "Dear X, bye - Ann");
  EXPECT_EQ(model.subject(), "For Bob");  // a subject already there stays
  model.setTextDocument(nullptr);
  // The subject is emptied first because a template leaves an existing one alone. With no document
  // set, the subject is the part of the template that can still take effect.
  model.setSubject("");
  model.insertTemplate(t);
  EXPECT_EQ(model.subject(), "Other Ann");
}

TEST(ComposeModel, SaveDraftReportsWhyNothingStarted) {
  Fixture fx;
  ComposeDraft d;
  d.accountID = "acct";
  d.to = {{std::nullopt, "bob@example.net"}};
  ComposeModel notRunning(d, fx.context());
  // saveDraft returns the reason when it can't start and nullopt when it has. The fixture's engine
  // knows the account but was never started, so there is no connection to upload through.
  EXPECT_EQ(notRunning.saveDraft(), "The account isn't connected, so the draft wasn't saved.");
  d.accountID = "gone";
  ComposeModel orphan(d, fx.context());
  EXPECT_EQ(orphan.saveDraft(), "The account of this draft is no longer set up.");
  d.accountID = "acct";
  d.to = {{std::nullopt, "two words@example.net"}};
  // This account isn't connected either, yet the address is reported: the message is built before
  // the connection is looked at. The orphan above likewise shows that a missing account is
  // reported ahead of a missing connection.
  ComposeModel refused(d, fx.context());
  EXPECT_EQ(refused.saveDraft(), "The address \"two words@example.net\" can't be used.");
}

}  // namespace
