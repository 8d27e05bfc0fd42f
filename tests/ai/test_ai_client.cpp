// Dispatch, the system prompt, readiness and keys.
#include "support/ai_fixture.h"

#include "peers/fake_ai_provider.h"
#include "platform/keychain.h"
#include "platform/on_device_model.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSignalSpy>

namespace quirn::test {
namespace {

class AIClientTest : public AIFixture {};

TEST_F(AIClientTest, SystemPromptNamesTheUserAndCarriesTheirNotes) {
  // Notes are trimmed as a whole and not line by line: the two spaces after "A." stay, while the
  // blank lines around go. Notes of nothing but blanks leave out the heading as well.
  struct Row {
    const char *name;
    QStringList accounts;  // display names, first one counts
    QString notes;
    QString prompt;
  } rows[] = {
      {"no account", {}, "", "You help the user with their email."},
      {"first account's name", {"Grace Hopper", "Other"}, "", "You help Grace Hopper with their email."},
      {"empty display name", {""}, "", "You help  with their email."},
      {"blank notes", {"Ann"}, " \n\t \n", "You help Ann with their email."},
      {"notes in blank lines", {"Ann"}, "\n\n  I sign as A.  \nShort replies.\n\n",
       "You help Ann with their email.\nAbout the user and how they write:\nI sign as A.  \nShort replies."},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    // addAccount() appends and the prompt takes the first account, so each row has to start from
    // an empty list.
    accounts_->setAccounts({});
    for (const QString &n : row.accounts) addAccount(n);
    prefs_.setWritingInstructions(row.notes);
    EXPECT_EQ(client_->systemPrompt(), row.prompt);
  }
}

TEST_F(AIClientTest, InstructionFollowsTheSystemPromptAfterOneEmptyLine) {
  FakeAIProvider fake;
  ASSERT_TRUE(fake.running());
  addAccount("Ann");
  // The empty instruction still leaves the two line breaks after the system prompt.
  for (const QString &instruction : {QString("Summarise."), QString()}) {
    SCOPED_TRACE(instruction.toStdString());
    fake.reset();
    choose(AIProvider::ollama, {}, fake.base().toString());
    ASSERT_TRUE(outcomeOf(client_->complete(instruction, "the text", 400)).value);
    const QJsonArray messages = fake.lastBody()["messages"].toArray();
    EXPECT_EQ(messages[0].toObject()["content"].toString(), "You help Ann with their email.\n\n" + instruction);
    EXPECT_EQ(messages[1].toObject()["content"].toString(), "the text");
  }
}

TEST_F(AIClientTest, OnDeviceModelIsNeverReadyAndAsksNothing) {
  FakeAIProvider fake;
  ASSERT_TRUE(fake.running());
  // Aimed at the fake's address, so that a request sent by mistake would be counted there; the
  // count of zero at the end shows that the refusal comes before any network use.
  choose(AIProvider::apple, {}, fake.base().toString());
  const QString why = "This computer can't run the on-device AI. Pick another AI in Settings › AI.";
  EXPECT_FALSE(client_->isReady());
  EXPECT_EQ(client_->setupHint(), why);
  EXPECT_EQ(AIClient::onDeviceUnavailableMessage(), why);
  const Outcome<QString> got = outcomeOf(client_->complete("i", "t", 100));
  EXPECT_TRUE(got.aiError);
  EXPECT_EQ(got.error, why);
  EXPECT_EQ(fake.requests().size(), 0);
}

TEST_F(AIClientTest, ReadinessAndHintsByProvider) {
  struct Row {
    AIProvider provider;
    bool ready;  // with no key stored and no tool installed
    QString hint;
  } rows[] = {
      {AIProvider::openai, false, "Add your ChatGPT — API key API key in Settings › AI."},
      {AIProvider::anthropic, false, "Add your Claude — API key API key in Settings › AI."},
      {AIProvider::gemini, false, "Add your Gemini — API key API key in Settings › AI."},
      {AIProvider::ollama, true, "Add your Ollama (on this computer) API key in Settings › AI."},
      {AIProvider::lmstudio, true, "Add your LM Studio (on this computer) API key in Settings › AI."},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(SettingsValues::toRaw(row.provider).toStdString());
    choose(row.provider);
    // Clears the provider's key first, so the row doesn't depend on what was stored before. The
    // hint is the same kind of sentence whether or not the provider is ready.
    client_->setAPIKey("", row.provider);
    EXPECT_EQ(client_->isReady(), row.ready);
    EXPECT_EQ(client_->setupHint(), row.hint);
  }
}

TEST_F(AIClientTest, KeysAreStoredTrimmedAndReadinessFollowsThem) {
  choose(AIProvider::anthropic);
  QSignalSpy changed(client_.get(), &AIClient::readinessChanged);
  client_->setAPIKey(" sk-x\n", AIProvider::anthropic);
  EXPECT_EQ(Keychain::read("ai.anthropic"), QString("sk-x"));
  EXPECT_EQ(client_->apiKey(AIProvider::anthropic), "sk-x");
  EXPECT_TRUE(client_->isReady());
  // At least one signal; how many a single change sends is left open.
  EXPECT_GE(changed.count(), 1);
  client_->setAPIKey("", AIProvider::anthropic);
  // read() returns an optional, and one without a value would not equal an empty string.
  EXPECT_EQ(Keychain::read("ai.anthropic"), QString(""));  // an empty item, not none
  EXPECT_EQ(client_->apiKey(AIProvider::anthropic), "");
  EXPECT_FALSE(client_->isReady());
}

TEST_F(AIClientTest, ReadinessOfAKeyStoredElsewhereArrivesWithoutABlockingRead) {
  // Saved past the client, straight into the keychain, so no setAPIKey() call has told it about
  // the key.
  Keychain::save("sk-from-before", "ai.openai");
  AIClient fresh(prefs_, *accounts_, *store_);
  choose(AIProvider::openai);
  // Connected before readiness is first asked for, so a signal that follows the question can't be
  // missed.
  QSignalSpy changed(&fresh, &AIClient::readinessChanged);
  EXPECT_FALSE(fresh.isReady());  // answered from memory first
  // Waiting runs the event loop, which lets the result of the read arrive.
  ASSERT_TRUE(changed.wait(60000));
  EXPECT_TRUE(fresh.isReady());
}

// A keyring whose writes fail after the first.
class FailingWrites final : public KeychainBackend {
public:
  // No value for a missing item, which keeps it apart from an item stored empty.
  std::optional<QByteArray> read(const QString &name) override {
    if (!items_.contains(name)) return std::nullopt;
    return items_.value(name);
  }
  QString write(const QString &name, const QByteArray &data) override {
    // The count is compared before it grows: the first write sees 0 and is stored, the second sees
    // 1 and fails. A text that isn't empty reports the failure, and the stored item stays as it
    // was.
    if (writes_++ > 0) return "5";
    items_.insert(name, data);
    return {};
  }
  void remove(const QString &name) override { items_.remove(name); }

private:
  int writes_ = 0;
  QHash<QString, QByteArray> items_;
};

TEST_F(AIClientTest, AFailedKeyWriteKeepsTheOldKey) {
  Keychain::setBackend(std::make_unique<FailingWrites>());
  client_->setAPIKey("sk-old", AIProvider::openai);
  client_->setAPIKey("sk-new", AIProvider::openai);
  EXPECT_EQ(client_->apiKey(AIProvider::openai), "sk-old");
  // The backend is set for the whole process, so the in-memory one goes back in for the tests that
  // follow.
  Keychain::setBackend(makeMemoryKeychainBackend());
}

} // namespace
} // namespace quirn::test

namespace quirn::test {
namespace {

TEST_F(AIClientTest, AClientGoneWithARequestInFlightEndsItsFuture) {
  FakeAIProvider fake;
  ASSERT_TRUE(fake.running());
  choose(AIProvider::ollama, {}, fake.base().toString());
  // Holds the reply back, so that the request is still open when the client goes.
  fake.script(QJsonArray{QJsonObject{{"delay", 5}}});
  QFuture<QString> pending = client_->complete("i", "t", 100);
  // Waits until the fake has seen the request; otherwise the client could be gone before anything
  // was sent. The short spins run the event loop that the sending needs.
  QDeadlineTimer bound(60000);
  while (fake.requests().isEmpty() && !bound.hasExpired()) spin(20);
  // TearDown resets the pointer again, which does nothing once it is empty.
  client_.reset();
  ASSERT_TRUE(awaitFuture(pending));
  EXPECT_TRUE(pending.isCanceled());
}

} // namespace
} // namespace quirn::test
