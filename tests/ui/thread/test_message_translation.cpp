// Translation by the AI against the loopback fake provider: the text each
// message gives, an answer replacing the earlier one and a failure taking it
// away, the busy flag it shares, the hint without a provider, and an answer
// for a view that is gone.
#include "ai/ai_client.h"
#include "peers/fake_ai_provider.h"
#include "settings/prefs.h"
#include "ui/thread/message_translation.h"
#include "ui/thread/thread_content.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>

#include <functional>
#include <memory>

using namespace quirn;
using quirn::test::FakeAIProvider;

namespace {

// Polls every 20 ms through qWait, which runs the event loop, so network replies and signals can
// arrive while it waits. The condition is tested before the clock, so one that already holds
// returns at once; a timeout only returns false, and the caller has to assert it.
bool waitFor(const std::function<bool()> &done, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(20);
  }
  return true;
}

// Body and snippet differ on purpose ("stored Salut" against "Salut"), so a test can tell which of
// them was used. All messages share one date, so nothing but their place in the list marks one as
// newer.
MailMessage message(const QString &id, const QString &snippet) {
  MailMessage m;
  m.id = id;
  m.threadID = "t";
  m.from = {QString("Jean"), "jean@example.fr"};
  m.bodyText = "stored " + snippet;
  m.snippet = snippet;
  m.date = QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);
  return m;
}

// One fake provider serves the whole suite and is reset before each test, while the content and
// the translation are built anew. Preferences are shared by the process, so SetUp writes them
// again each time.
class Translation : public ::testing::Test {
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
    Prefs::shared().setTranslateTo("de");
    content_ = std::make_unique<ThreadContent>();
    content_->setMessages({message("a", "Bonjour"), message("b", "Merci"), message("c", "Salut")});
    translation_ = std::make_unique<MessageTranslation>();
    translation_->setContent(content_.get());
  }
  static void useFake() {
    Prefs::shared().setAiProvider(AIProvider::ollama);
    Prefs::shared().setAiModel({});
    Prefs::shared().setAiBaseURL(fake_->base().toString());
  }
  static QString lastUser() {
    return fake_->lastBody()["messages"].toArray().last().toObject()["content"].toString();
  }
  static QString lastSystem() {
    return fake_->lastBody()["messages"].toArray().first().toObject()["content"].toString();
  }
  // Proves something only if the flag is already up when it is called; otherwise it returns true
  // at once. The flag says nothing about which message was translated.
  bool idle() { return waitFor([&] { return !content_->aiBusy(); }); }

  static inline FakeAIProvider *fake_ = nullptr;
  // Declared before translation_, which is given a bare pointer to it: members are destroyed in
  // reverse order, so the translation goes first.
  std::unique_ptr<ThreadContent> content_;
  std::unique_ptr<MessageTranslation> translation_;
};

TEST(TranslationSource, TheTextEachMessageGives) {
  ParsedMessage text;
  text.text = "  parsed\n\ntext  ";
  text.html = "<p>html</p>";
  ParsedMessage html;
  html.html = "<p>Only <b>HTML</b></p>";
  struct Row {
    const char *name;
    std::optional<ParsedMessage> parsed;
    QString source;
  } rows[] = {
      {"the parsed text, its white space kept", text, "  parsed\n\ntext  "},
      {"HTML alone, as text", html, "Only HTML"},
      {"not parsed: the snippet, not the stored body", std::nullopt, "Salut"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(MessageTranslation::sourceText(message("c", "Salut"), row.parsed), row.source);
  }
}

TEST_F(Translation, AnAnswerReplacesTheLastAndAFailureTakesItAway) {
  // The 0.3 s delay keeps the request open long enough for the busy flag to be seen.
  fake_->script(QJsonArray{QJsonObject{{"delay", 0.3}, {"answer", "Danke"}}});
  translation_->translate("b");
  EXPECT_TRUE(content_->aiBusy());
  ASSERT_TRUE(idle());
  EXPECT_EQ(translation_->translatedFor("b"), "Danke");
  EXPECT_EQ(lastUser(), "Merci");
  EXPECT_TRUE(lastSystem().endsWith("Translate the email into German. Keep the formatting. Return only the translation."))
      << lastSystem().toStdString();

  fake_->script(QJsonArray{QJsonObject{{"answer", "Vielen Dank"}}});
  translation_->translate("b");
  // Waits for the new text itself, as "Danke" from the first call would satisfy a check for any
  // text.
  ASSERT_TRUE(waitFor([&] { return translation_->translatedFor("b") == "Vielen Dank"; }));
  ASSERT_TRUE(idle());

  fake_->script(QJsonArray{QJsonObject{{"status", 500}, {"body", R"({"error":"boom"})"}}});
  translation_->translate("b");
  // Looks for the key, not the text: the failure must remove the entry for b.
  ASSERT_TRUE(waitFor([&] { return !translation_->translated().contains("b"); }));
  ASSERT_TRUE(idle());
  EXPECT_EQ(content_->aiError(), "");

  // No id: the newest message.
  translation_->translate();
  ASSERT_TRUE(idle());
  EXPECT_EQ(lastUser(), "Salut");
  EXPECT_TRUE(translation_->translated().contains("c"));
}

TEST_F(Translation, TwoAtOnceEachKeepTheirOwn) {
  fake_->script(QJsonArray{QJsonObject{{"delay", 0.2}, {"answer", "Hallo"}},
                           QJsonObject{{"delay", 1.5}, {"answer", "Danke"}}});
  translation_->translate("a");
  // The second call waits until the first request has arrived, so the scripted answers are taken
  // in order: "Hallo" for a, "Danke" for b.
  ASSERT_TRUE(waitFor([&] { return fake_->requests().size() == 1; }));
  translation_->translate("b");
  // The first to end clears the shared flag.
  ASSERT_TRUE(waitFor([&] { return !translation_->translatedFor("a").isEmpty(); }));
  EXPECT_FALSE(content_->aiBusy());
  // idle() would return at once here, with b's answer still about a second away, so the text is
  // awaited.
  ASSERT_TRUE(waitFor([&] { return !translation_->translatedFor("b").isEmpty(); }));
  EXPECT_EQ(translation_->translatedFor("a"), "Hallo");
  EXPECT_EQ(translation_->translatedFor("b"), "Danke");
}

TEST_F(Translation, WithoutAProviderTheHintAndNothingElse) {
  Prefs::shared().setAiProvider(AIProvider::openai);
  AIClient::shared().setAPIKey("", AIProvider::openai);
  translation_->translate("a");
  EXPECT_EQ(content_->aiError(), "Translation needs an AI provider in Settings \u203a AI.");
  EXPECT_FALSE(content_->aiBusy());
  EXPECT_TRUE(translation_->translated().isEmpty());
  EXPECT_EQ(fake_->requests().size(), 0);
  // The provider choice outlives this test in the shared preferences.
  useFake();
}

TEST_F(Translation, AnAnswerAfterTheViewIsGoneLandsNowhere) {
  fake_->script(QJsonArray{QJsonObject{{"delay", 1.0}, {"answer", "spät"}}});
  translation_->translate("a");
  // The answer is due after 1 s, so both objects are gone before it comes.
  translation_.reset();
  content_.reset();
  ASSERT_TRUE(waitFor([&] { return fake_->requests().size() == 1; }));
  // Leaves the event loop running well past the 1 s delay, so the late answer is handled within
  // this test; the check is that nothing crashes.
  QTest::qWait(2000);
}

} // namespace
