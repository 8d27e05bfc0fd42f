// The AI tab of the running program's settings window, on a real desktop
// keyring (gnome-keyring on a bus of this test's own) and the loopback
// stand-in for the AI services: keys typed into the tab are kept by the
// keyring alone, the test request and its answer, what every picker and
// switch stores, and key reads that answer late.
#include "ai/ai_client.h"
#include "ai/ai_http.h"
#include "ai/plan_tools.h"
#include "app/app_delegate.h"
#include "engine/support/qt_print.h"
#include "model/app_folder.h"
#include "peers/counting_server.h"
#include "peers/fake_ai_provider.h"
#include "peers/private_bus.h"
#include "peers/test_ca.h"
#include "platform/keychain.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "support/desktop_keyring.h"
#include "support/test_env.h"
#include "ui/list/main_window.h"
#include "ui/theme/theme_bridge.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

using namespace quirn;
using quirn::test::findVisible;
using quirn::test::keyringLookup;
using quirn::test::visibleWindow;

namespace {

// The desktop's keyring, except that reads of the AI keys made without
// waiting are held back until the test lets each one through. Every write
// is recorded by item name.
class HeldKeyReads : public KeychainBackend {
 public:
  explicit HeldKeyReads(std::unique_ptr<KeychainBackend> keyring) : keyring_(std::move(keyring)) {}

  std::optional<QByteArray> read(const QString &name) override { return keyring_->read(name); }
  void readLater(const QString &name, std::function<void(std::optional<QByteArray>)> done) override {
    if (!holding || !name.startsWith("ai.")) {
      keyring_->readLater(name, std::move(done));
      return;
    }
    held_.append({name, std::move(done)});
  }
  QString write(const QString &name, const QByteArray &data) override {
    written << name;
    return keyring_->write(name, data);
  }
  void writeLater(const QString &name, const QByteArray &data, std::function<void(QString)> done) override {
    written << name;
    keyring_->writeLater(name, data, std::move(done));
  }
  void remove(const QString &name) override { keyring_->remove(name); }
  bool available() override { return keyring_->available(); }
  void reconnect() override { keyring_->reconnect(); }

  QStringList heldNames() const {
    QStringList out;
    for (const auto &h : held_) out << h.first;
    return out;
  }
  // The held read of `name` goes on to the keyring; `answered` counts the
  // reads so let through that have had their answer.
  bool release(const QString &name) {
    for (int i = 0; i < held_.size(); ++i) {
      if (held_[i].first != name) continue;
      auto done = std::move(held_[i].second);
      held_.removeAt(i);
      keyring_->readLater(name, [this, done = std::move(done)](std::optional<QByteArray> data) {
        done(std::move(data));
        ++answered;
      });
      return true;
    }
    return false;
  }

  bool holding = false;
  int answered = 0;
  QStringList written;

 private:
  std::unique_ptr<KeychainBackend> keyring_;
  QList<std::pair<QString, std::function<void(std::optional<QByteArray>)>>> held_;
};

QString settingsFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Quirn/Quirn.conf");
}

QVariant stored(const QString &key) { return QSettings(settingsFile(), QSettings::IniFormat).value(key); }

QByteArray fileBytes(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString shotDir() {
  const QString dir = test::binaryDir() + "/tests/ui/settings/screenshots";
  QDir().mkpath(dir);
  return dir;
}

// One CA and its loopback certificate for the stand-in's HTTPS.
struct TLS {
  test::TestCa ca{test::freshDir("ai-tab-ca")};
  test::TestCa::Issued loopback = ca.issue("provider");
};

class AISettingsWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The AI applications' files are looked for under the home folder.
    home_ = new QString(test::freshDir("home"));
    setenv("HOME", home_->toUtf8().constData(), 1);

    // A session bus of our own before anything asks for one, and an
    // unlocked keyring on it.
    keyring_ = new test::DesktopKeyring;
    ASSERT_TRUE(keyring_->ok());
    auto held = std::make_unique<HeldKeyReads>(makeSecretServiceKeychainBackend());
    held_ = held.get();
    Keychain::setBackend(std::move(held));

    tls_ = new TLS;
    ASSERT_TRUE(tls_->ca.isValid()) << tls_->ca.error().toStdString();
    AIClient::shared().setCACertificates(tls_->ca.caCertificates());

    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    delegate_ = new AppDelegate(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
    ASSERT_TRUE(delegate_->launch());
    QQuickWindow *main = delegate_->mainWindow()->window();
    main->resize(1100, 800);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
  }
  static void TearDownTestSuite() {
    delete delegate_;
    delegate_ = nullptr;
    delete keyring_;
    keyring_ = nullptr;
    delete tls_;
    tls_ = nullptr;
  }

  void SetUp() override {
    AppState::shared().setShowOnboarding(false);
    held_->holding = false;
    held_->written.clear();
  }
  void TearDown() override { closeWindow(); }

  void closeWindow() {
    if (QQuickWindow *w = visibleWindow("settings")) {
      QPointer<QQuickWindow> gone = w;
      w->close();
      (void)QTest::qWaitFor([&] { return gone.isNull(); }, 60000);
    }
    window_ = nullptr;
  }

  // Opened from the sidebar's gear, on the AI tab.
  void openAITab() {
    QQuickWindow *main = delegate_->mainWindow()->window();
    QQuickItem *gear = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (gear = findVisible(main->contentItem(), "stripSettings")) != nullptr; },
                                60000));
    QTest::mouseClick(main, Qt::LeftButton, Qt::NoModifier,
                      gear->mapToScene(QPointF(gear->width() / 2, gear->height() / 2)).toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return (window_ = visibleWindow("settings")) != nullptr; }, 60000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    click("settingsTab:AI");
    ASSERT_NE(waitFor("aiSettings"), nullptr);
  }

  QObject *state() { return find("aiSettings")->property("state").value<QObject *>(); }

  QQuickItem *find(const QString &name) { return test::findInWindow(window_, name); }
  QQuickItem *waitFor(const QString &name) {
    QQuickItem *item = nullptr;
    (void)QTest::qWaitFor([&] { return (item = find(name)) != nullptr; }, 60000);
    return item;
  }
  void click(const QString &name) {
    QQuickItem *item = waitFor(name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    test::scrollIntoView(item);
    QTest::qWait(20);
    QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier,
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    QTest::qWait(20);
  }
  void pick(const QString &key, int index) {
    click("picker:" + key);
    click(QStringLiteral("choice:%1:%2").arg(key).arg(index));
  }
  void typeInto(const QString &name, const QString &text) {
    click(name);
    for (const QChar ch : text) QTest::keyClick(window_, ch.toLatin1());
    QTest::qWait(20);
  }
  QString textOf(const QString &name) {
    QQuickItem *item = find(name);
    return item ? item->property("text").toString() : QStringLiteral("(no item)");
  }
  // The key field once the keyring has answered for the chosen provider.
  bool keyShown() {
    return QTest::qWaitFor([&] { return state()->property("keyLoaded").toBool(); }, 60000);
  }
  // The test line once the request has ended.
  QString testLine() {
    (void)QTest::qWaitFor([&] { return !state()->property("testing").toBool(); }, 60000);
    return textOf("aiTestResult");
  }

  static QString *home_;
  static test::DesktopKeyring *keyring_;
  static HeldKeyReads *held_;
  static TLS *tls_;
  static AppDelegate *delegate_;
  QQuickWindow *window_ = nullptr;
};

QString *AISettingsWindow::home_ = nullptr;
test::DesktopKeyring *AISettingsWindow::keyring_ = nullptr;
HeldKeyReads *AISettingsWindow::held_ = nullptr;
TLS *AISettingsWindow::tls_ = nullptr;
AppDelegate *AISettingsWindow::delegate_ = nullptr;

TEST_F(AISettingsWindow, TheTypedKeyIsKeptByTheKeyringAloneAndTheTestAsksWithIt) {
  test::FakeAIProvider fake(tls_->loopback.certFile, tls_->loopback.keyFile);
  ASSERT_TRUE(fake.running());
  AIHTTP::setPublicHost(AIProvider::anthropic, fake.base("localhost"));
  Keychain::remove("ai.anthropic");
  Prefs::shared().setAiProvider(AIProvider::openai);
  openAITab();
  pick("aiProvider", 4);
  ASSERT_EQ(stored("aiProvider").toString(), "\"anthropic\"");
  ASSERT_TRUE(keyShown());
  EXPECT_EQ(textOf("apiKeyField"), "");

  // No key: the hint at once, no spinner, nothing sent.
  click("aiTestButton");
  EXPECT_FALSE(state()->property("testing").toBool());
  EXPECT_EQ(textOf("aiTestResult"), "Add your Claude — API key API key in Settings › AI.");
  EXPECT_EQ(fake.requests().size(), 0);

  const QString key = "sk-ant-typed-4711";
  QQuickItem *field = find("apiKeyField");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->property("echoMode").toInt(), 2) << "the key is never shown in clear";
  typeInto("apiKeyField", key);
  EXPECT_TRUE(QTest::qWaitFor([&] { return keyringLookup("ai.anthropic") == key; }, 60000)) << "the keyring never got it";
  EXPECT_TRUE(held_->written.contains("ai.anthropic"));

  // The stand-in holds its answer back a while: meanwhile the spinner turns
  // and the button waits.
  fake.script(QJsonArray{QJsonObject{{"answer", "Hello there, nice to meet you"}, {"delay", 3}}});
  click("aiTestButton");
  EXPECT_FALSE(find("aiTestButton")->isEnabled());
  EXPECT_NE(find("aiTesting"), nullptr);
  EXPECT_EQ(testLine(), "✓ Hello there, nice to meet you");
  EXPECT_TRUE(find("aiTestButton")->isEnabled());
  EXPECT_EQ(find("aiTesting"), nullptr);
  const QJsonArray requests = fake.requests();
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0].toObject().value("path").toString(), "/v1/messages");
  EXPECT_EQ(requests[0].toObject().value("headers").toObject().value("x-api-key").toString(), key);

  // Another provider clears the line.
  pick("aiProvider", 5);
  EXPECT_EQ(find("aiTestResult"), nullptr);
  pick("aiProvider", 4);
  ASSERT_TRUE(keyShown());
  EXPECT_EQ(textOf("apiKeyField"), key);

  flushLog();
  EXPECT_FALSE(fileBytes(settingsFile()).contains(key.toUtf8())) << "the key reached the settings";
  EXPECT_FALSE(fileBytes(logFilePath()).contains(key.toUtf8())) << "the key reached the log";
  Keychain::remove("ai.anthropic");
}

TEST_F(AISettingsWindow, AnswersAndErrorsShowAsText) {
  test::FakeAIProvider fake(tls_->loopback.certFile, tls_->loopback.keyFile);
  ASSERT_TRUE(fake.running());
  test::CountingServer counting;
  AIHTTP::setPublicHost(AIProvider::anthropic, fake.base("localhost"));
  AIClient::shared().setAPIKey("sk-ant-markup", AIProvider::anthropic);
  Prefs::shared().setAiProvider(AIProvider::anthropic);
  const QString markup = QStringLiteral("<img src=http://127.0.0.1:%1/x>").arg(counting.httpPort());
  const QString refusal = QString::fromUtf8(
      QJsonDocument(QJsonObject{{"error", QJsonObject{{"message", markup}}}}).toJson(QJsonDocument::Compact));
  openAITab();
  ASSERT_TRUE(keyShown());

  struct Case {
    const char *name;
    QJsonObject step;
    QString shown;
  };
  const Case cases[] = {
      {"an answer", QJsonObject{{"answer", markup}}, "✓ " + markup},
      {"the service's error", QJsonObject{{"status", 400}, {"body", refusal}},
       "The AI service said: " + markup},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fake.script(QJsonArray{c.step});
    click("aiTestButton");
    EXPECT_EQ(testLine(), c.shown);
    EXPECT_EQ(find("aiTestResult")->property("textFormat").toInt(), int(Qt::PlainText));
    for (int i = 0; i < 5; ++i) {
      (void)window_->grabWindow();
      QTest::qWait(20);
    }
    EXPECT_EQ(counting.connections(), 0) << "the line loaded what it names";
  }
  Keychain::remove("ai.anthropic");
}

TEST_F(AISettingsWindow, KeyReadsAnsweringLateNeverStoreNorCrossProviders) {
  AIClient &client = AIClient::shared();
  client.setAPIKey("sk-open-1", AIProvider::openai);
  client.setAPIKey("sk-ant-1", AIProvider::anthropic);
  Keychain::remove("ai.gemini");
  Prefs::shared().setAiProvider(AIProvider::openai);
  held_->written.clear();
  openAITab();
  ASSERT_TRUE(keyShown());
  ASSERT_EQ(textOf("apiKeyField"), "sk-open-1");

  // Two switches while the keyring has not answered either read.
  held_->holding = true;
  pick("aiProvider", 4);  // anthropic
  EXPECT_FALSE(state()->property("keyLoaded").toBool());
  EXPECT_EQ(textOf("apiKeyField"), "") << "the last provider's key under this one";
  EXPECT_TRUE(find("apiKeyField")->property("readOnly").toBool());
  typeInto("apiKeyField", "x");
  pick("aiProvider", 5);  // gemini
  typeInto("apiKeyField", "y");
  ASSERT_EQ(held_->heldNames(), QStringList({"ai.anthropic", "ai.gemini"}));

  // The later read answers first, the earlier one after it.
  held_->holding = false;
  ASSERT_TRUE(held_->release("ai.gemini"));
  ASSERT_TRUE(keyShown());
  ASSERT_TRUE(held_->release("ai.anthropic"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return held_->answered == 2; }, 60000));
  QTest::qWait(200);  // the late answer's continuation has run by now
  EXPECT_EQ(textOf("apiKeyField"), "") << "anthropic's key shown under gemini";
  EXPECT_FALSE(find("apiKeyField")->property("readOnly").toBool());
  EXPECT_EQ(held_->written, QStringList()) << "a read or a refused edit stored a key";
  EXPECT_EQ(keyringLookup("ai.openai"), QString("sk-open-1"));
  EXPECT_EQ(keyringLookup("ai.anthropic"), QString("sk-ant-1"));
  EXPECT_EQ(keyringLookup("ai.gemini"), std::nullopt);

  // Edits after the answer are the user's, stored under the provider shown.
  pick("aiProvider", 4);
  ASSERT_TRUE(keyShown());
  EXPECT_EQ(textOf("apiKeyField"), "sk-ant-1");
  typeInto("apiKeyField", "2");
  EXPECT_TRUE(QTest::qWaitFor([&] { return keyringLookup("ai.anthropic") == "sk-ant-12"; }, 60000));
  EXPECT_EQ(keyringLookup("ai.openai"), QString("sk-open-1"));
  EXPECT_EQ(held_->written, QStringList({"ai.anthropic"}));
  for (const char *item : {"ai.openai", "ai.anthropic"}) Keychain::remove(item);
}

TEST_F(AISettingsWindow, PickersSwitchesAndFieldsAreStoredAsTheyChange) {
  // A Codex in the home folder's install place; no Claude Code anywhere.
  QDir().mkpath(*home_ + "/.local/bin");
  const QString codex = *home_ + "/.local/bin/codex";
  {
    QFile f(codex);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nexit 0\n");
  }
  QFile::setPermissions(codex, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  Prefs::shared().setAiProvider(AIProvider::openai);
  Prefs::shared().setAiModel("");
  Prefs::shared().setAiBaseURL("");
  openAITab();

  struct Provider {
    const char *raw;
    const char *kind;
    const char *placeholder;  // of the model field; null: no model field
    const char *server;       // of the server field; null: none
    QString where;
  };
  const QString planSent = "Uses the plan you already pay for — no API key. Only the email you're working on is sent, "
                           "through ";
  const Provider providers[] = {
      {"apple", "onDevice", nullptr, nullptr, "Runs on this computer — your mail never leaves it."},
      {"claudePlan", "plan", "Default (e.g. sonnet, haiku)", nullptr, planSent + "Claude Code on this computer."},
      {"chatgptPlan", "plan", "Default", nullptr, planSent + "Codex on this computer."},
      {"openai", "key", "gpt-4.1-mini", nullptr,
       "Only the email you're working on is sent to ChatGPT — API key, using your own key."},
      {"anthropic", "key", "claude-haiku-4-5", nullptr,
       "Only the email you're working on is sent to Claude — API key, using your own key."},
      {"gemini", "key", "gemini-2.5-flash", nullptr,
       "Only the email you're working on is sent to Gemini — API key, using your own key."},
      {"ollama", "server", "llama3.2", "http://127.0.0.1:11434", "Runs on this computer — your mail never leaves it."},
      {"lmstudio", "server", "local-model", "http://127.0.0.1:1234",
       "Runs on this computer — your mail never leaves it."},
  };
  for (int i = 0; i < int(std::size(providers)); ++i) {
    const Provider &p = providers[i];
    SCOPED_TRACE(p.raw);
    pick("aiProvider", i);
    EXPECT_EQ(stored("aiProvider").toString(), QStringLiteral("\"%1\"").arg(p.raw));
    EXPECT_EQ(state()->property("kind").toString(), p.kind);
    EXPECT_EQ(textOf("aiWhereMailGoes"), p.where);
    EXPECT_EQ(find("onDeviceUnavailable") != nullptr, QString(p.raw) == "apple");
    if (QString(p.raw) == "apple")
      EXPECT_EQ(find("onDeviceUnavailable")->property("color").value<QColor>(), ThemeBridge::shared().orange());
    EXPECT_EQ(find("apiKeyField") != nullptr, QString(p.kind) == "key");
    EXPECT_EQ(find("planToolLine") != nullptr, QString(p.kind) == "plan");
    // The tool's line, found or not, from the first look at a plan.
    if (QString(p.kind) == "plan") EXPECT_FALSE(textOf("planToolLine").isEmpty());
    ASSERT_EQ(find("aiModelField") != nullptr, p.placeholder != nullptr);
    if (p.placeholder) EXPECT_EQ(find("aiModelField")->property("placeholderText").toString(), p.placeholder);
    ASSERT_EQ(find("aiServerField") != nullptr, p.server != nullptr);
    if (p.server) EXPECT_EQ(find("aiServerField")->property("placeholderText").toString(), p.server);
    // One picture of each kind for the eye.
    if (i == 0 || i == 1 || i == 3 || i == 6) EXPECT_TRUE(window_->grabWindow().save(shotDir() + "/ai-" + p.kind + ".png"));
  }

  // The plan tools: one found where it is, the other's install command as
  // text to select (it is never run).
  pick("aiProvider", 2);
  EXPECT_TRUE(QTest::qWaitFor([&] { return textOf("planToolLine") == "Found Codex at " + codex; }, 60000))
      << textOf("planToolLine").toStdString();
  EXPECT_EQ(find("planToolLine")->property("color").value<QColor>(), ThemeBridge::shared().green());
  pick("aiProvider", 1);
  (void)QTest::qWaitFor([&] { return !AIClient::shared().planTools().toolPath(AIProvider::claudePlan).isRunning(); },
                        60000);
  QQuickItem *hint = find("planToolLine");
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->property("text").toString(), PlanTools::installHint(AIProvider::claudePlan));
  EXPECT_TRUE(hint->property("text").toString().contains("`curl -fsSL https://"));
  EXPECT_EQ(hint->property("color").value<QColor>(), ThemeBridge::shared().orange());
  EXPECT_TRUE(hint->property("readOnly").toBool());
  EXPECT_TRUE(hint->property("selectByMouse").toBool());
  EXPECT_EQ(hint->property("textFormat").toInt(), int(Qt::PlainText));

  // Fields as typed, key by key.
  struct Field {
    int provider;
    const char *field;
    const char *typed;
    const char *key;
  };
  const Field fields[] = {{3, "aiModelField", "gpt-x", "aiModel"},
                          {6, "aiServerField", "http://127.0.0.1:9", "aiBaseURL"},
                          {0, "writingInstructionsField", "Short and kind.", "writingInstructions"}};
  for (const Field &f : fields) {
    SCOPED_TRACE(f.field);
    pick("aiProvider", f.provider);
    typeInto(f.field, f.typed);
    EXPECT_EQ(stored(f.key).toString(), f.typed);
  }

  // The languages by their names, in order; the pick stores the code.
  const QStringList names = state()->property("languageTitles").toStringList();
  ASSERT_EQ(names.size(), 13);
  EXPECT_EQ(names.first(), AIClient::languageName("en"));
  EXPECT_EQ(names.last(), AIClient::languageName("nl"));
  struct Language {
    int index;
    const char *code;
  };
  for (const Language l : {Language{12, "nl"}, Language{4, "de"}, Language{0, "en"}}) {
    SCOPED_TRACE(l.code);
    pick("translateTo", l.index);
    EXPECT_EQ(stored("translateTo").toString(), l.code);
    EXPECT_TRUE(textOf("picker:translateTo").startsWith(names.at(l.index)));
  }

  for (const char *key : {"suggestReplies", "mcpAllowActions"}) {
    SCOPED_TRACE(key);
    const bool before = Prefs::shared().property(key).toBool();
    click(QStringLiteral("switch:") + key);
    EXPECT_EQ(stored(key).toBool(), !before);
    click(QStringLiteral("switch:") + key);
    EXPECT_EQ(stored(key).toBool(), before);
  }
  Prefs::shared().setAiModel("");
  Prefs::shared().setAiBaseURL("");
  Prefs::shared().setWritingInstructions("");
}

TEST_F(AISettingsWindow, AIApplicationsShowTheirStateAndTheConnectOutcome) {
  // Cursor's file already names the server.
  QDir().mkpath(*home_ + "/.cursor");
  QFile cursor(*home_ + "/.cursor/mcp.json");
  ASSERT_TRUE(cursor.open(QIODevice::WriteOnly));
  cursor.write(R"({"mcpServers":{"quirn":{"command":"/opt/quirn/quirn-mcp","args":[]}}})");
  cursor.close();
  openAITab();

  struct Row {
    const char *raw;
    bool connected;
    const char *button;
  };
  const Row rows[] = {{"claudeDesktop", false, "Connect"},
                      {"claudeCode", false, "Copy Command"},
                      {"cursor", true, "Reconnect"},
                      {"codex", false, "Connect"}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.raw);
    EXPECT_EQ(textOf(QStringLiteral("mcpButton:") + r.raw), r.button);
    EXPECT_EQ(find(QStringLiteral("mcpConnected:") + r.raw) != nullptr, r.connected);
  }
  // This test program has no quirn-mcp beside it: the row says so and
  // writes nothing.
  EXPECT_EQ(find("mcpMessage"), nullptr);
  click("mcpButton:codex");
  EXPECT_EQ(textOf("mcpMessage"), "Couldn't find quirn-mcp next to Quirn. Reinstall Quirn and try again.");
  EXPECT_FALSE(QFile::exists(*home_ + "/.codex/config.toml"));
  QFile::remove(cursor.fileName());
}

}  // namespace
