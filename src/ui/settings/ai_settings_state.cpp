/*
 * Reads the chosen AI provider from Prefs and derives the rows, texts, key field, tool line and
 * request test for it. The choice is not kept here: a setter writes to Prefs, and the change
 * signal comes back through providerMoved, which drops a running test, looks the tool up again and
 * starts a new key read. Key reads and tests end later, so each carries a number, and its answer
 * counts only while that number is still the latest. The translation language also lives in Prefs,
 * while the message about connecting an application is held in this object.
 */
#include "ui/settings/ai_settings_state.h"

#include "ai/ai_client.h"
#include "ai/ai_error.h"
#include "ai/plan_tools.h"
#include "integration/integrations.h"
#include "settings/prefs.h"

#include <QFuture>
#include <QPointer>
#include <QVariantMap>

namespace quirn {

namespace {

// The order must match AIProvider's own. providerIndex returns the enum's number while
// setProviderIndex looks its index up here, so a mismatch would make the picker select one
// provider and show another.
constexpr AIProvider kProviders[] = {AIProvider::apple,     AIProvider::claudePlan, AIProvider::chatgptPlan,
                                     AIProvider::openai,    AIProvider::anthropic,  AIProvider::gemini,
                                     AIProvider::ollama,    AIProvider::lmstudio};

AIProvider chosen() { return Prefs::shared().aiProvider(); }

// Anything but claudePlan is named Codex, so callers check isPlan before they use this title.
QString toolTitle(AIProvider provider) {
  return provider == AIProvider::claudePlan ? QStringLiteral("Claude Code") : QStringLiteral("Codex");
}

}  // namespace

// Prefs only signals later changes, so the first tool lookup and key read are started here by
// hand.
AISettingsState::AISettingsState(QObject *parent) : QObject(parent) {
  connect(&Prefs::shared(), &Prefs::aiProviderChanged, this, &AISettingsState::providerMoved);
  connect(&Prefs::shared(), &Prefs::translateToChanged, this, &AISettingsState::languageChanged);
  // A path found for the plan provider that is not chosen leaves the shown line alone.
  connect(&AIClient::shared().planTools(), &PlanTools::toolPathChanged, this, [this](AIProvider provider) {
    if (provider == chosen()) refreshTool();
  });
  refreshTool();
  loadKey();
}

QString AISettingsState::providerTitle(AIProvider provider) { return providerCaption(provider); }

QStringList AISettingsState::providerTitles() {
  QStringList out;
  for (AIProvider p : kProviders) out << providerTitle(p);
  return out;
}

int AISettingsState::providerIndex() const { return int(chosen()); }

// Index 3 selects openai; -1 or 8 is dropped. No signal is emitted here: Prefs reports the change
// and providerMoved passes it on.
void AISettingsState::setProviderIndex(int index) {
  if (index < 0 || index >= int(std::size(kProviders))) return;
  Prefs::shared().setAiProvider(kProviders[index]);
}

// The tests run from the special cases to the rest: a provider that is neither on-device, nor a
// plan, nor in need of a key counts as a server.
QString AISettingsState::kind() const {
  const AIProvider p = chosen();
  if (p == AIProvider::apple) return QStringLiteral("onDevice");
  if (isPlan(p)) return QStringLiteral("plan");
  if (needsAPIKey(p)) return QStringLiteral("key");
  return QStringLiteral("server");
}

QString AISettingsState::unavailableMessage() const {
  return chosen() == AIProvider::apple ? AIClient::onDeviceUnavailableMessage() : QString();
}

QString AISettingsState::modelPlaceholder() const {
  switch (chosen()) {
  case AIProvider::claudePlan: return QStringLiteral("Default (e.g. sonnet, haiku)");
  case AIProvider::chatgptPlan: return QStringLiteral("Default");
  case AIProvider::openai: return QStringLiteral("gpt-4.1-mini");
  case AIProvider::anthropic: return QStringLiteral("claude-haiku-4-5");
  case AIProvider::gemini: return QStringLiteral("gemini-2.5-flash");
  case AIProvider::ollama: return QStringLiteral("llama3.2");
  case AIProvider::lmstudio: return QStringLiteral("local-model");
  case AIProvider::apple: break;
  }
  return {};
}

QString AISettingsState::serverPlaceholder() const {
  switch (chosen()) {
  case AIProvider::ollama: return QStringLiteral("http://127.0.0.1:11434");
  case AIProvider::lmstudio: return QStringLiteral("http://127.0.0.1:1234");
  default: break;
  }
  return {};
}

QString AISettingsState::whereMailGoes() const {
  // Local providers are answered first, so the two texts below are only used when mail leaves the
  // computer.
  const AIProvider p = chosen();
  if (isLocal(p)) return QStringLiteral("Runs on this computer — your mail never leaves it.");
  if (isPlan(p))
    return QStringLiteral("Uses the plan you already pay for — no API key. Only the email you're working on is sent, "
                          "through ") +
           toolTitle(p) + QStringLiteral(" on this computer.");
  return QStringLiteral("Only the email you're working on is sent to ") + providerTitle(p) +
         QStringLiteral(", using your own key.");
}

// The old test result, tool path and key are gone before providerChanged is emitted, so a view
// that reads everything again on that signal cannot pair the new provider with the old one's key.
void AISettingsState::providerMoved() {
  // A test's answer belongs to the provider it asked.
  ++test_;
  testing_ = false;
  testResult_.clear();
  emit testChanged();
  refreshTool();
  // The line names the new provider's tool even when neither was found.
  emit toolChanged();
  loadKey();
  emit providerChanged();
}

void AISettingsState::loadKey() {
  const AIProvider provider = chosen();
  // The provider alone does not identify a read. Going from openai to gemini and back starts reads
  // 1, 2 and 3; the late answer of read 1 names the right provider but is still dropped, because
  // only 3 is current.
  const quint64 read = ++keyRead_;
  keyProvider_ = provider;
  // The field is emptied at once, and keyLoaded_ stays false until the answer comes, which makes
  // editKey refuse text in between.
  key_.clear();
  keyLoaded_ = false;
  emit keyChanged();
  // For a provider without a key the field stays empty and not loaded. The number was already
  // raised, so an earlier read that is still running is dropped too.
  if (!needsAPIKey(provider)) return;
  // The client is the continuation's context: Qt 6.4 asserts when a
  // context goes before its future ends, and the tab may close first.
  AIClient &client = AIClient::shared();
  client.loadAPIKey(provider).then(&client, [guard = QPointer<AISettingsState>(this), read, provider](
                                                const QString &key) {
    // A later switch asked again; this answer is another provider's.
    if (!guard || read != guard->keyRead_ || provider != chosen()) return;
    guard->key_ = key;
    guard->keyLoaded_ = true;
    emit guard->keyChanged();
  });
}

// Refusing edits before the read has ended keeps the temporarily empty field from overwriting a
// stored key. The text is stored as given on each accepted call, an empty one included.
void AISettingsState::editKey(const QString &text) {
  if (!keyLoaded_ || keyProvider_ != chosen() || !needsAPIKey(keyProvider_)) return;
  key_ = text;
  AIClient::shared().storeAPIKey(text, keyProvider_);
  emit keyChanged();
}

void AISettingsState::refreshTool() {
  const AIProvider p = chosen();
  std::optional<QString> path;
  // Only the cached path is asked for; when the tool is found later, toolPathChanged leads back
  // here. For a provider that is not a plan the path stays unset, which clears the last plan's
  // path.
  if (isPlan(p)) path = AIClient::shared().planTools().cachedToolPath(p);
  if (path == toolPath_) return;
  toolPath_ = path;
  emit toolChanged();
}

QString AISettingsState::toolLine() const {
  const AIProvider p = chosen();
  if (!isPlan(p)) return {};
  if (toolPath_) return QStringLiteral("Found ") + toolTitle(p) + QStringLiteral(" at ") + *toolPath_;
  return PlanTools::installHint(p);
}

// Ends in one of three ways: the set-up hint without a request, the answer or failure text, or the
// cancelled branch. A second call while one is running does nothing.
void AISettingsState::runTest() {
  if (testing_) return;
  AIClient &client = AIClient::shared();
  // The field's own read says whether a key is there; the client's record
  // of it may not have been filled yet.
  const bool ready = needsAPIKey(chosen()) ? keyLoaded_ && !key_.trimmed().isEmpty() : client.isReady();
  if (!ready) {
    testResult_ = client.setupHint();
    emit testChanged();
    return;
  }
  // providerMoved raises the same counter, so a test begun before a switch finds a different
  // number and cannot overwrite the cleared result.
  const quint64 test = ++test_;
  testing_ = true;
  emit testChanged();
  client.complete(QStringLiteral("Reply with five words."), QStringLiteral("Say hello to the user."), 900)
      .then(&client, [guard = QPointer<AISettingsState>(this), test](QFuture<QString> done) {
        if (!guard || test != guard->test_) return;
        QString line;
        try {
          // The future has already ended here, so this does not block; it rethrows a stored
          // exception so that the catch below can describe it.
          done.waitForFinished();
          // result() needs a result to exist, so a future that ended with none gets the general
          // failure text instead.
          line = done.resultCount() ? QStringLiteral("✓ ") + done.result() : QStringLiteral("The AI request failed.");
        } catch (...) {
          line = describeAIFailure(std::current_exception());
        }
        guard->testing_ = false;
        guard->testResult_ = line;
        emit guard->testChanged();
      })
      .onCanceled(&client, [guard = QPointer<AISettingsState>(this), test] {
        // Ended without an answer: the button must not stay disabled.
        if (!guard || test != guard->test_) return;
        guard->testing_ = false;
        guard->testResult_ = QStringLiteral("The AI request failed.");
        emit guard->testChanged();
      });
}

QStringList AISettingsState::languageCodes() {
  return {QStringLiteral("en"), QStringLiteral("hi"), QStringLiteral("es"), QStringLiteral("fr"), QStringLiteral("de"),
          QStringLiteral("it"), QStringLiteral("pt"), QStringLiteral("ja"), QStringLiteral("zh"), QStringLiteral("ko"),
          QStringLiteral("ar"), QStringLiteral("ru"), QStringLiteral("nl")};
}

// Built from languageCodes so that a title and its code share one index, which languageIndex and
// setLanguageIndex depend on.
QStringList AISettingsState::languageTitles() {
  QStringList out;
  for (const QString &code : languageCodes()) out << AIClient::languageName(code);
  return out;
}

int AISettingsState::languageIndex() const { return int(languageCodes().indexOf(Prefs::shared().translateTo())); }

// Index 2 stores "es". With 13 codes, 13 is out of range and ignored, as is the -1 that
// languageIndex gives for a code not in the list.
void AISettingsState::setLanguageIndex(int index) {
  const QStringList codes = languageCodes();
  if (index >= 0 && index < codes.size()) Prefs::shared().setTranslateTo(codes.at(index));
}

QVariantList AISettingsState::mcpRows() const {
  QVariantList out;
  for (Integrations::MCPClient client : Integrations::kMCPClients) {
    // Asked again on each read of the rows, so emitting mcpChanged is enough to refresh the
    // connected state.
    const bool connected = Integrations::isInstalled(client);
    QString button = connected ? QStringLiteral("Reconnect") : QStringLiteral("Connect");
    // This label replaces both others, whether or not the application is connected.
    if (client == Integrations::MCPClient::claudeCode) button = QStringLiteral("Copy Command");
    out << QVariantMap{{QStringLiteral("raw"), Integrations::rawValue(client)},
                       {QStringLiteral("name"), Integrations::displayName(client)},
                       {QStringLiteral("connected"), connected},
                       {QStringLiteral("button"), button}};
  }
  return out;
}

// An unknown raw name returns early and leaves the previous message standing.
void AISettingsState::connectMCP(const QString &raw) {
  const std::optional<Integrations::MCPClient> client = Integrations::mcpClientFromRaw(raw);
  if (!client) return;
  const QString name = Integrations::displayName(*client);
  // A returned text is shown word for word; no text means the entry was added, and the restart
  // message is built from the name.
  const std::optional<QString> said = Integrations::installMCP(*client);
  mcpMessage_ = said ? *said
                     : QStringLiteral("Added to ") + name + QStringLiteral(". Restart ") + name +
                           QStringLiteral(" to use Quirn.");
  // Announces the rows as well as the message, so a newly connected application can change its
  // button from Connect to Reconnect.
  emit mcpChanged();
}

}  // namespace quirn
