// The conversation summary against the loopback fake provider: its exact
// prompt over the last eight messages within the budget, the answer shown as
// returned and as plain text, failures and the set-up hint on the error
// line, and an answer for a view that is gone.
#include "ai/ai_client.h"
#include "peers/counting_server.h"
#include "peers/fake_ai_provider.h"
#include "settings/prefs.h"
#include "support/test_env.h"
#include "ui/thread/conversation_summary.h"
#include "ui/thread/quick_reply_model.h"
#include "ui/thread/thread_content.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtPlugin>
#include <QtWebEngineQuick>

#include <functional>
#include <memory>

// ConversationSummary is driven against a fake provider on the loopback, and what it sent is
// compared with what it shows. Messages go into a ThreadContent, the summary builds its prompt
// from them and asks through the AI client, and the answer lands in the summary while an error
// lands in the content. Requests run asynchronously, so the tests script an answer, call summarize
// and then wait with the event loop running. The last test puts both results on screen through
// SummaryCard and QuickReply.
Q_IMPORT_QML_PLUGIN(QuirnThreadPlugin)
Q_IMPORT_QML_PLUGIN(QuirnThemePlugin)

using namespace quirn;
using quirn::test::FakeAIProvider;

// A program can define this function once, so each test program that wants the setting carries its
// own copy.
extern "C" const char *__asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

// Runs during static initialisation, ahead of the application object, as Qt WebEngine requires.
const bool webReady = [] {
  QtWebEngineQuick::initialize();
  return true;
}();

// Polls every 20 ms through qWait, which keeps handling events; a plain sleep would hold up the
// very replies being waited for. A condition that already holds returns at once, and false means
// the time ran out.
bool waitFor(const std::function<bool()> &done, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(20);
  }
  return true;
}

// The number sets id, subject and date together, so a higher n is a later message: n = 10 falls on
// 11 March.
MailMessage message(int n, const QString &body) {
  MailMessage m;
  m.id = QString("m%1").arg(n);
  m.threadID = "t";
  m.subject = QString("S%1").arg(n);
  m.from = {QString("Carol"), "carol@example.org"};
  m.bodyText = body;
  m.snippet = body.left(20);
  m.date = QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC).addDays(n);
  return m;
}

// One provider serves the whole suite and is reset before each test, so request counts start from
// zero. The summary points to the content, and members are destroyed in reverse order, so content_
// must stay declared before summary_.
class Summary : public ::testing::Test {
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
    fake_->reset();
    useFake();
    content_ = std::make_unique<ThreadContent>();
    summary_ = std::make_unique<ConversationSummary>();
    summary_->setContent(content_.get());
  }
  // These preferences are process-wide. A test that switches the provider calls this again before
  // it ends.
  static void useFake() {
    Prefs::shared().setAiProvider(AIProvider::ollama);
    Prefs::shared().setAiModel({});
    Prefs::shared().setAiBaseURL(fake_->base().toString());
  }
  // Reads the latest request: the system message comes first in the list and the user message
  // last.
  static QString lastSystem() {
    return fake_->lastBody()["messages"].toArray().first().toObject()["content"].toString();
  }
  static QString lastUser() {
    return fake_->lastBody()["messages"].toArray().last().toObject()["content"].toString();
  }
  // Gives false on a timeout, so callers wrap it in ASSERT_TRUE and stop there without reading a
  // half-finished state.
  bool idle() { return waitFor([&] { return !summary_->summarizing(); }); }

  static inline FakeAIProvider *fake_ = nullptr;
  std::unique_ptr<ThreadContent> content_;
  std::unique_ptr<ConversationSummary> summary_;
};

TEST_F(Summary, TheLastEightMessagesWithinTheBudget) {
  QList<MailMessage> ten;
  // Each body is just over 2000 characters, so the last eight messages exceed the budget of 12000
  // even with the tenth replaced by a short parsed one. Both the message limit and the size limit
  // are therefore in play.
  for (int n = 1; n <= 10; ++n) ten << message(n, QString("Body %1 ").arg(n) + QString(2000, QChar('x')));
  content_->setMessages(ten);
  // A parsed body is the one the AI reads.
  ParsedMessage p;
  p.html = "<p>Parsed <b>ten</b></p>";
  content_->setParsed("m10", p);

  // Built before the request, to be compared with the text that actually went out.
  const AIPrompt prompt = ConversationSummary::prompt(content_->aiMessages());
  EXPECT_EQ(prompt.instruction,
            "Summarise this email conversation in 2\u20134 short bullet points starting with \"\u2022 \". Lead with "
            "what the user needs to do or decide, if anything. No preamble.");
  EXPECT_EQ(prompt.maxTokens, 400);
  EXPECT_LE(prompt.text.size(), 12000);
  EXPECT_EQ(prompt.text, AIClient::conversationTranscript(content_->aiMessages(), 12000));

  // The delay holds the answer back while the next checks look at the state in flight.
  fake_->script(QJsonArray{QJsonObject{{"delay", 0.3}, {"answer", "\u2022 Reply to Carol\n\u2022 Lunch Friday"}}});
  summary_->summarize();
  EXPECT_TRUE(summary_->summarizing());
  EXPECT_FALSE(summary_->hasSummary());
  ASSERT_TRUE(idle());
  EXPECT_EQ(summary_->summary(), "\u2022 Reply to Carol\n\u2022 Lunch Friday");
  // Only the end is compared, which leaves room for other text ahead of the instruction in the
  // system message.
  EXPECT_TRUE(lastSystem().endsWith(prompt.instruction));
  const QString sent = lastUser();
  EXPECT_EQ(sent, prompt.text);
  // The newline belongs to the pattern: without it "Subject: S1" would also match the line of S10,
  // which is expected to be there.
  for (int n = 1; n <= 2; ++n) EXPECT_FALSE(sent.contains(QString("Subject: S%1\n").arg(n))) << n;
  EXPECT_TRUE(sent.contains("Subject: S10\n"));
  EXPECT_TRUE(sent.contains("Parsed ten"));

  // Closed, then asked again: a second request.
  summary_->close();
  EXPECT_FALSE(summary_->hasSummary());
  summary_->summarize();
  ASSERT_TRUE(idle());
  // Closing discards the answer, so nothing is reused. The one scripted answer is spent by now,
  // and the provider falls back to "fake answer".
  EXPECT_EQ(fake_->requests().size(), 2);
  EXPECT_EQ(summary_->summary(), "fake answer");
}

TEST_F(Summary, FailuresKeepTheEarlierSummary) {
  content_->setMessages({message(1, "Only one")});
  summary_->summarize();
  ASSERT_TRUE(idle());
  ASSERT_EQ(summary_->summary(), "fake answer");

  // The error line takes its words from the "error" field of this body, and the summary from the
  // first request has to survive.
  fake_->script(QJsonArray{QJsonObject{{"status", 500}, {"body", R"({"error":"boom"})"}}});
  summary_->summarize();
  ASSERT_TRUE(idle());
  EXPECT_EQ(content_->aiError(), "The AI service said: boom");
  EXPECT_EQ(summary_->summary(), "fake answer");

  Prefs::shared().setAiProvider(AIProvider::openai);
  AIClient::shared().setAPIKey("", AIProvider::openai);
  // Clears the earlier failure, so the next check reads a message set by the call below.
  content_->setAIError(std::nullopt);
  const qsizetype asked = fake_->requests().size();
  summary_->summarize();
  // No wait is needed: a provider that is not set up is noticed inside summarize, before anything
  // is sent.
  EXPECT_FALSE(summary_->summarizing());
  // The hint is read while the other provider is still selected, so this has to come before
  // useFake.
  EXPECT_EQ(content_->aiError(), AIClient::shared().setupHint());
  EXPECT_EQ(fake_->requests().size(), asked);
  useFake();
}

TEST_F(Summary, AnAnswerAfterTheViewIsGoneLandsNowhere) {
  content_->setMessages({message(1, "Only one")});
  fake_->script(QJsonArray{QJsonObject{{"delay", 1.0}, {"answer", "late"}}});
  summary_->summarize();
  // The summary goes before the content it points to, while its request is still unanswered.
  summary_.reset();
  content_.reset();
  ASSERT_TRUE(waitFor([&] { return fake_->requests().size() == 1; }));
  // Longer than the scripted delay of one second, so the answer arrives while events are still
  // handled. There is nothing left to compare; the test passes if the late reply touches no
  // destroyed object.
  QTest::qWait(2000);
}

// The card and the error line show what the AI says as plain text: a
// picture it names is never fetched.
TEST_F(Summary, TheCardAndTheErrorLineShowPlainText) {
  test::CountingServer counter;
  const QString img = QString("<img src=http://127.0.0.1:%1/x>").arg(counter.httpPort());
  content_->setMessages({message(1, "Lunch?")});
  fake_->script(QJsonArray{QJsonObject{{"answer", "\u2022 Answer Carol about lunch\n\u2022 " + img}}});
  summary_->summarize();
  ASSERT_TRUE(idle());
  // Set directly on the content, where the quick reply model picks it up, so both the card and the
  // error line have markup to show.
  content_->setAIError("The AI service said: " + img);
  QuickReplyModel reply;
  reply.setContent(content_.get());

  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nimport Quirn.Theme\nimport Quirn.Thread\n"
                    "Window { width: 560; height: 300; visible: true; color: Theme.canvasColor\n"
                    "  id: win\n"
                    "  required property ConversationSummary summaryModel\n"
                    "  required property QuickReplyModel replyModel\n"
                    "  Column { x: 16; y: 16; width: 528; spacing: 16\n"
                    "    SummaryCard { width: parent.width; summary: win.summaryModel }\n"
                    "    QuickReply { width: parent.width; reply: win.replyModel } } }",
                    QUrl("qrc:/summary-test.qml"));
  ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    Prefs::shared().setAppearance(dark ? AppearanceMode::dark : AppearanceMode::light);
    // Both models are required properties and must be passed at creation. They are borrowed from
    // the test, which outlives each window.
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.createWithInitialProperties(
        {{"summaryModel", QVariant::fromValue(summary_.get())}, {"replyModel", QVariant::fromValue(&reply)}})));
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QQuickItem *text = window->findChild<QQuickItem *>("summaryText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->property("text").toString(), summary_->summary());
    QQuickItem *error = window->findChild<QQuickItem *>("aiError");
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisible());
    const QString dir = test::binaryDir() + "/tests/ui/screenshots";
    QDir().mkpath(dir);
    window->grabWindow().save(dir + QString("/thread-summary-%1.png").arg(dark ? "dark" : "light"));

    // Closing hides the card.
    QMetaObject::invokeMethod(window->findChild<QQuickItem *>("closeSummary"), "clicked");
    EXPECT_FALSE(window->findChild<QQuickItem *>("summaryCard")->isVisible());
    summary_->summarize();
    ASSERT_TRUE(idle());
    fake_->script(QJsonArray{QJsonObject{{"answer", "\u2022 Answer Carol about lunch\n\u2022 " + img}}});
  }
  Prefs::shared().setAppearance(AppearanceMode::light);
  // Gives a late fetch time to reach the counter before zero connections is taken as the result.
  QTest::qWait(500);
  EXPECT_EQ(counter.connections(), 0);
}

} // namespace
