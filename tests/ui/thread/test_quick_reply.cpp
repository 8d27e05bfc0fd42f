// The quick reply's model and its view: who the reply goes to, when the
// composer shows, the AI's rewrites and drafts against the loopback fake
// provider, an AI answer as one undoable edit, and a Send that queues
// nothing keeping its text.
#include "ai/ai_client.h"
#include "peers/fake_ai_provider.h"
#include "settings/prefs.h"
#include "ui/thread/quick_reply_model.h"
#include "ui/thread/thread_content.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtPlugin>
#include <QtWebEngineQuick>

#include <memory>

// The QML modules are linked in statically, so the program has to import their plugins by hand.
// Without this, the import of Quirn.Thread in the view fixture would find no types and the
// component would not become ready.
Q_IMPORT_QML_PLUGIN(QuirnThreadPlugin)
Q_IMPORT_QML_PLUGIN(QuirnThemePlugin)

using namespace quirn;
using quirn::test::FakeAIProvider;

// AddressSanitizer calls this at start-up, so the option applies however the test is launched. It
// turns off just the report about a delete whose size differs from its new; the other memory
// checks stay on.
extern "C" const char *__asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

// Qt WebEngine must be initialised before the application object exists. A namespace-scope
// initialiser runs ahead of main, which is early enough; the value itself is of no interest.
const bool webReady = [] {
  QtWebEngineQuick::initialize();
  return true;
}();

// Waits by running the event loop, so timers and network replies are delivered meanwhile. The
// condition is tested before the clock, so one that already holds returns at once. A timeout gives
// false rather than failing the test, which is why callers wrap the call in ASSERT_TRUE.
bool waitFor(const std::function<bool()> &done, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(20);
  }
  return true;
}

MailMessage message(const QString &id, const Address &from, const QList<Address> &to, const QString &body) {
  MailMessage m;
  m.id = id;
  m.account = "acc";
  m.folder = "INBOX";
  m.threadID = "t1";
  m.messageID = "<" + id + "@example.org>";
  m.subject = "Plans";
  m.from = from;
  m.to = to;
  m.bodyText = body;
  m.snippet = body.left(40);
  m.date = QDateTime(QDate(2024, 3, 14), QTime(10, 0), Qt::UTC);
  return m;
}

const Address kCarol{QString("Carol Jones"), "carol@example.org"};
const Address kAnn{QString("Ann Lee"), "ann@example.com"};

Account account() {
  Account a;
  a.id = "acc";
  a.email = "ann@example.com";
  a.displayName = "Ann Lee";
  a.aliases = {Alias{QUuid::createUuid(), "Ann", "ann@alias.example", std::nullopt}};
  return a;
}

// No engine: a Send that reaches the outbox step is refused with a reason.
ComposeContext engineless() {
  ComposeContext c;
  const Account a = account();
  // The lambda keeps its own copy of the account because it outlives this function inside the
  // returned context. An id other than "acc" yields no account.
  c.account = [a](const QString &id) { return id == a.id ? std::optional<Account>(a) : std::nullopt; };
  return c;
}

// The fake provider is shared by the suite, while the content and the model are built anew for
// each test. The model is declared after the content it points to, so it is destroyed first.
class QuickReply : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    fake_ = new FakeAIProvider;
    ASSERT_TRUE(fake_->running());
  }
  static void TearDownTestSuite() {
    delete fake_;
    fake_ = nullptr;
  }
  void SetUp() override {
    // Requests recorded by an earlier test have to go, since several tests compare the number of
    // requests.
    fake_->reset();
    // The settings are shared by the whole process. Setting them before each test also recovers
    // from a test that switched the provider and stopped at a failed ASSERT before switching back.
    useFake();
    content_ = std::make_unique<ThreadContent>();
    content_->setOwnAddresses({"ann@example.com", "ann@alias.example"});
    // The quoted line in the first body is there for the prompt test, which checks that quotes
    // don't reach the AI. The second message is the latest one, the one being answered.
    content_->setMessages({message("m1", kCarol, {kAnn}, "Lunch on Friday?\n\n> older words"),
                           message("m2", kCarol, {kAnn}, "Or Saturday.")});
    model_ = std::make_unique<QuickReplyModel>();
    model_->setComposeContext(engineless());
    model_->setContent(content_.get());
  }
  static void useFake() {
    Prefs::shared().setAiProvider(AIProvider::ollama);
    Prefs::shared().setAiModel({});
    Prefs::shared().setAiBaseURL(fake_->base().toString());
  }
  // Reads the first chat entry as the system prompt, while lastUser reads the last entry as the
  // user's text. This holds as long as a request carries both.
  static QString lastSystem() {
    return fake_->lastBody()["messages"].toArray().first().toObject()["content"].toString();
  }
  static QString lastUser() {
    return fake_->lastBody()["messages"].toArray().last().toObject()["content"].toString();
  }
  // Also true when no request was started at all, so a test that depends on one has to check
  // something else too, such as the new text or the number of requests.
  bool idle() { return waitFor([&] { return !content_->aiBusy(); }); }

  static inline FakeAIProvider *fake_ = nullptr;
  std::unique_ptr<ThreadContent> content_;
  std::unique_ptr<QuickReplyModel> model_;
};

TEST_F(QuickReply, TheReplyNamesWhoItGoesTo) {
  MailMessage withReplyTo = message("r", {QString("A"), "a@one.example"}, {kAnn}, "x");
  // This Reply-To carries no name, so the bar still names the sender, "A", and the address is what
  // tells the user that the mail goes to the list.
  withReplyTo.replyTo = {{std::nullopt, "list@two.example"}};
  struct Row {
    const char *name;
    MailMessage latest;
    QString target;
    QString address;
  } rows[] = {
      {"someone else's message", message("a", kCarol, {kAnn}, "x"), "Carol", ""},
      {"a sender without a name", message("b", {std::nullopt, "bob.k@example.net"}, {kAnn}, "x"), "bob.k", ""},
      {"a Reply-To elsewhere", withReplyTo, "A", "list@two.example"},
      {"the user's own message", message("c", kAnn, {kCarol}, "x"), "Carol", "carol@example.org"},
      {"own message from an alias in capitals", message("d", {std::nullopt, "ANN@Alias.example"}, {kCarol}, "x"),
       "Carol", "carol@example.org"},
      {"own message without To", message("e", kAnn, {}, "x"), "", ""},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    // The model was given this content once, in SetUp, and has to follow its new messages without
    // being attached again.
    content_->setMessages({row.latest});
    EXPECT_EQ(model_->replyTargetName(), row.target);
    EXPECT_EQ(model_->replyAddress(), row.address);
  }
}

TEST_F(QuickReply, SuggestionsOnlyForPeopleWhoWrote) {
  const QSet<QString> own{"ann@example.com", "ann@alias.example"};
  MailMessage bulk = message("b", kCarol, {kAnn}, "x");
  // Apart from its id, this is the same mail as the first row, so the flag alone turns the answer
  // to false.
  bulk.isBulk = true;
  struct Row {
    const char *name;
    MailMessage latest;
    bool wanted;
  } rows[] = {
      {"a person", message("a", kCarol, {kAnn}, "x"), true},
      {"own address", message("o", kAnn, {kCarol}, "x"), false},
      {"alias in capitals", message("c", {std::nullopt, "ANN@ALIAS.EXAMPLE"}, {kCarol}, "x"), false},
      {"bulk mail", bulk, false},
      {"no-reply", message("n", {std::nullopt, "no-reply@shop.example"}, {kAnn}, "x"), false},
      {"local part Billing-Team", message("t", {std::nullopt, "Billing-Team@shop.example"}, {kAnn}, "x"), false},
      {"such a word only in the domain", message("d", {std::nullopt, "bob@news.example"}, {kAnn}, "x"), true},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(QuickReplyModel::wantsSuggestions(row.latest, own), row.wanted);
  }
}

// The rows run in order on one model, and each starts from the state the row before left, so they
// can't be reordered or run singly. Three spaces show the difference between the two flags: the
// composer is shown because the text isn't empty, but hasText is false because it is blank.
TEST_F(QuickReply, ComposerShowsWhileOpenOrHoldingText) {
  QuickReplyModel &m = *model_;
  struct Row {
    const char *name;
    std::function<void()> act;
    bool shown;
    bool hasText;
    QString quick;
  } rows[] = {
      {"starts collapsed", [] {}, false, false, ""},
      {"focus opens it", [&] { m.setQuickFocused(true); }, true, false, ""},
      {"losing focus keeps it open", [&] { m.setQuickFocused(false); }, true, false, ""},
      {"Discard closes it", [&] { m.discardQuickReply(); }, false, false, ""},
      {"only spaces keep it open, Send off", [&] { m.setQuick("   "); }, true, false, "   "},
      {"blank Send does nothing", [&] { m.sendQuick(); }, true, false, "   "},
      {"a suggestion fills and opens it",
       [&] {
         // Clears the spaces left by the earlier rows first, so that it is the suggestion that
         // reopens the composer.
         m.discardQuickReply();
         m.useSuggestion("Sounds good!");
       },
       true, true, "Sounds good!"},
      {"Discard empties it", [&] { m.discardQuickReply(); }, false, false, ""},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    row.act();
    EXPECT_EQ(m.composerShown(), row.shown);
    EXPECT_EQ(m.hasText(), row.hasText);
    EXPECT_EQ(m.quick(), row.quick);
  }
}

TEST_F(QuickReply, OpeningFocusesTheEditorAfterAMoment) {
  // The open flag changes within this call, while the focus follows later from the event loop.
  // That is why the first is checked at once and the second is waited for.
  model_->openQuickReply();
  EXPECT_TRUE(model_->replyOpen());
  EXPECT_TRUE(waitFor([&] { return model_->quickFocused(); }));
}

// A refused Send must leave everything as it was: the text, the open composer, the suggestions and
// the unread state of the message. Clearing any of these before the send is accepted would lose
// the user's work.
TEST_F(QuickReply, ASendThatQueuesNothingKeepsTheTextAndSaysWhy) {
  model_->setQuick("See you then");
  model_->setSuggestions({"Yes"});
  model_->sendQuick();
  EXPECT_EQ(model_->quick(), "See you then");
  EXPECT_TRUE(model_->composerShown());
  EXPECT_EQ(model_->sendError(), "Mail can't be sent right now.");
  EXPECT_EQ(model_->suggestions(), QStringList{"Yes"});
  EXPECT_FALSE(content_->messages().last().seen);

  // Nobody to answer: the user's own message to Bcc alone.
  content_->setMessages({message("own", kAnn, {}, "note to self")});
  // The text isn't typed again, so it has to survive both the first refusal and the change of
  // messages. The new reason replaces the old one.
  model_->sendQuick();
  EXPECT_EQ(model_->quick(), "See you then");
  EXPECT_EQ(model_->sendError(), "This message has no recipient to reply to.");
}

TEST_F(QuickReply, TheFullEditorGetsTheTextEscaped) {
  // Escaping has to come before newlines turn into break elements, or the breaks would be escaped
  // too and show up as text.
  const std::optional<ComposeDraft> d =
      QuickReplyModel::replyWithText(content_->latestMessage(), std::nullopt, "a<b\nc", engineless());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->html, "a&lt;b<br>c");
  EXPECT_EQ(d->subject, "Re: Plans");
  EXPECT_EQ(d->to.first().email, "carol@example.org");
  std::optional<ComposeDraft> opened;
  // The hook is global and this lambda refers to a local variable. It is therefore removed before
  // the ASSERT below, which could leave the test early and let the hook outlive that variable.
  ComposeHooks::setOpenComposeWindow([&](const ComposeDraft &draft) { opened = draft; });
  model_->setReplyOpen(true);
  model_->openInFullEditor();
  ComposeHooks::setOpenComposeWindow({});
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->html, "");
  EXPECT_FALSE(model_->composerShown());
}

// An empty chip instruction means the grammar fix, which sends the bare text under its own system
// prompt. A chip with an instruction sends the conversation, then the text so far, then the
// instruction at the very end.
TEST_F(QuickReply, AIRequestsSendTheirPromptsAndReplaceTheText) {
  QuickReplyModel &m = *model_;
  struct Row {
    const char *name;
    std::function<void()> act;
    QString systemEnds;
    std::function<void(const QString &)> checkUser;
  } rows[] = {
      {"grammar sends the editor text alone", [&] { m.applyChip(""); }, QuickReplyModel::fixGrammarPrompt(),
       [](const QString &user) { EXPECT_EQ(user, "i has a question"); }},
      {"a rewrite chip sends the conversation, the text and its instruction",
       [&] { m.applyChip("Make it shorter."); }, "Sign off with the user's first name.",
       [](const QString &user) {
         EXPECT_TRUE(user.startsWith("The conversation so far:\n")) << user.toStdString();
         EXPECT_TRUE(user.contains("Lunch on Friday?"));
         // The first message quotes these words, so finding them would mean that quoted lines are
         // sent along.
         EXPECT_FALSE(user.contains("older words"));
         EXPECT_TRUE(user.contains("What the user has written so far:\ni has a question\n\n"));
         EXPECT_TRUE(user.endsWith("What to write: Make it shorter.")) << user.toStdString();
       }},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    fake_->reset();
    m.setQuick("i has a question");
    // The half-second delay keeps the request open long enough for the busy flag to be seen after
    // the action returns.
    fake_->script(QJsonArray{QJsonObject{{"delay", 0.5}, {"answer", "I have a question."}}});
    row.act();
    EXPECT_TRUE(content_->aiBusy());
    ASSERT_TRUE(idle());
    EXPECT_EQ(m.quick(), "I have a question.");
    // The earlier reset makes this the count for the current row alone, so a chip that asked twice
    // would show here.
    ASSERT_EQ(fake_->requests().size(), 1);
    EXPECT_TRUE(lastSystem().endsWith(row.systemEnds)) << lastSystem().toStdString();
    row.checkUser(lastUser());
  }

  // A drafted instruction empties the field and focuses the editor.
  m.setQuickFocused(false);
  // The spaces around the instruction must be gone from the prompt. The focus was taken away just
  // before, so the focus found afterwards must come from the drafting.
  m.setAIInstruction("  say yes  ");
  m.draftFromInstruction();
  ASSERT_TRUE(idle());
  EXPECT_TRUE(lastUser().endsWith("What to write: say yes")) << lastUser().toStdString();
  EXPECT_EQ(m.aiInstruction(), "");
  EXPECT_TRUE(m.quickFocused());

  // A blank instruction asks nothing and leaves the error line alone.
  content_->setAIError("earlier");
  // Requests from the steps above are still recorded, so the check compares with this count and
  // not with zero.
  const qsizetype asked = fake_->requests().size();
  m.setAIInstruction("   ");
  m.draftFromInstruction();
  EXPECT_EQ(content_->aiError(), "earlier");
  EXPECT_EQ(fake_->requests().size(), asked);
}

TEST_F(QuickReply, FailuresAndMissingSetUpGoToTheErrorLine) {
  model_->setQuick("keep me");
  // The service's own message is read from the "error" field of the body and put after a fixed
  // lead-in, here giving "The AI service said: boom".
  fake_->script(QJsonArray{QJsonObject{{"status", 500}, {"body", R"({"error":"boom"})"}}});
  model_->fixGrammar();
  ASSERT_TRUE(idle());
  EXPECT_EQ(content_->aiError(), "The AI service said: boom");
  EXPECT_EQ(model_->quick(), "keep me");

  // The next request clears it.
  model_->rewrite("Make it friendlier and warmer.");
  // Checked before waiting, so the old error has to go when the request starts and not when its
  // answer arrives.
  EXPECT_EQ(content_->aiError(), "");
  // Lets this request finish before the requests are counted below; one still on its way could
  // otherwise raise the count later.
  ASSERT_TRUE(idle());

  // A provider with an empty key is not set up. The rewrite is then turned down on the spot, with
  // a hint in the error line, no busy state and no request.
  Prefs::shared().setAiProvider(AIProvider::openai);
  AIClient::shared().setAPIKey("", AIProvider::openai);
  const qsizetype asked = fake_->requests().size();
  model_->rewrite("Make it shorter.");
  EXPECT_FALSE(content_->aiBusy());
  EXPECT_EQ(content_->aiError(), AIClient::shared().setupHint());
  // If the hint were empty, the comparison above would pass without showing anything to the user.
  EXPECT_FALSE(content_->aiError().isEmpty());
  EXPECT_EQ(fake_->requests().size(), asked);
  useFake();
}

TEST_F(QuickReply, SuggestionsFillTheChipsAndAFailureEmptiesThem) {
  // The answer is split at the ### lines into "Yes!", "  Friday works.  ", a blank part, "No" and
  // "Four". The parts are trimmed, the blank one is dropped and the first three are kept, so
  // "Four" goes.
  fake_->script(QJsonArray{QJsonObject{{"answer", "Yes!\n###\n  Friday works.  \n###\n\n###\nNo\n###\nFour"}}});
  model_->requestSuggestions();
  ASSERT_TRUE(waitFor([&] { return !model_->suggestions().isEmpty(); }));
  EXPECT_EQ(model_->suggestions(), (QStringList{"Yes!", "Friday works.", "No"}));
  fake_->script(QJsonArray{QJsonObject{{"status", 500}, {"body", R"({"error":"boom"})"}}});
  model_->requestSuggestions();
  ASSERT_TRUE(waitFor([&] { return model_->suggestions().isEmpty(); }));
  // Unlike a failed grammar fix, a failed request for suggestions leaves the error line empty.
  EXPECT_EQ(content_->aiError(), "");

  // Not for the user's own latest message.
  const qsizetype asked = fake_->requests().size();
  content_->setMessages({message("own", kAnn, {kCarol}, "x")});
  model_->requestSuggestions();
  // A request that isn't made gives no event to wait for, so this allows a fixed time for one to
  // turn up.
  QTest::qWait(300);
  EXPECT_EQ(fake_->requests().size(), asked);
}

// The answer is held back for a second while the model and then its content are destroyed. A
// callback still holding on to either would touch freed memory when it arrives, so the test passes
// by getting to its end without a crash or a sanitizer report.
TEST_F(QuickReply, AnAnswerAfterTheViewIsGoneLandsNowhere) {
  fake_->script(QJsonArray{QJsonObject{{"delay", 1.0}, {"answer", "late"}}});
  model_->setQuick("typed");
  model_->fixGrammar();
  model_.reset();
  content_.reset();
  ASSERT_TRUE(waitFor([&] { return fake_->requests().size() == 1; }));
  // Long enough for the answer to come back and find nothing.
  QTest::qWait(2000);
}

// The real view: Ctrl+Return, the AI answer Ctrl+Z takes back, the errors
// as plain text.
class QuickReplyView : public QuickReply {
protected:
  // The base class comes first because the window needs the finished model as an initial property.
  // The model is a required property in the QML, so it must be given at creation; setting it
  // afterwards would be too late.
  void SetUp() override {
    QuickReply::SetUp();
    // The modules' qmldir files sit at the root of the resources.
    engine_.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine_);
    component.setData("import QtQuick\nimport Quirn.Thread\nWindow { width: 560; height: 400; visible: true\n"
                      "  property alias view: view\n"
                      "  required property QuickReplyModel model\n"
                      "  QuickReply { id: view; width: 520; x: 20; y: 20; reply: model } }",
                      QUrl("qrc:/quick-reply-test.qml"));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    window_.reset(qobject_cast<QQuickWindow *>(component.createWithInitialProperties(
        {{"model", QVariant::fromValue(model_.get())}})));
    ASSERT_TRUE(window_) << component.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }
  // The view refers to the model and lives in the QML engine, so the window goes before either of
  // them.
  void TearDown() override { window_.reset(); }
  // Sends one key at a time to whatever item has the focus, so the editor must be focused first.
  // Characters outside Latin-1 would be lost in the conversion.
  void type(const QString &text) {
    for (const QChar c : text) QTest::keyClick(window_.get(), c.toLatin1());
  }
  QQuickItem *find(const char *name) { return window_->findChild<QQuickItem *>(name); }

  QQmlEngine engine_;
  std::unique_ptr<QQuickWindow> window_;
};

TEST_F(QuickReplyView, AnAIAnswerIsOneStepOfUndo) {
  model_->openQuickReply();
  QQuickItem *editor = find("quickEditor");
  ASSERT_TRUE(editor);
  ASSERT_TRUE(waitFor([&] { return editor->hasActiveFocus(); }));
  type("hello");
  EXPECT_EQ(model_->quick(), "hello");
  // The delay leaves time to type " there" while the request is open. The answer then replaces the
  // whole text, including what was typed meanwhile.
  fake_->script(QJsonArray{QJsonObject{{"delay", 1.0}, {"answer", "Hello."}}});
  model_->fixGrammar();
  type(" there");
  ASSERT_TRUE(idle());
  EXPECT_EQ(model_->quick(), "Hello.");
  // A single undo must bring back "hello there", the text just before the answer, and not the
  // shorter "hello" that was sent. Model and editor are both checked because they have to stay in
  // step.
  QTest::keySequence(window_.get(), QKeySequence::Undo);
  EXPECT_EQ(model_->quick(), "hello there");
  EXPECT_EQ(editor->property("text").toString(), "hello there");
}

TEST_F(QuickReplyView, CtrlReturnSendsOnlyNonBlankText) {
  model_->openQuickReply();
  QQuickItem *editor = find("quickEditor");
  ASSERT_TRUE(waitFor([&] { return editor->hasActiveFocus(); }));
  type("  ");
  // With two spaces in the editor the shortcut must not even try to send; an attempt would leave a
  // reason in the error line.
  QTest::keyClick(window_.get(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(model_->sendError(), "");
  EXPECT_EQ(model_->quick(), "  ");
  type("ok");
  QTest::keyClick(window_.get(), Qt::Key_Return, Qt::ControlModifier);
  // No engine here: the attempt is refused, and the text stays.
  EXPECT_EQ(model_->sendError(), "Mail can't be sent right now.");
  EXPECT_EQ(model_->quick(), "  ok");
  QQuickItem *error = find("sendError");
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->isVisible());
}

} // namespace
