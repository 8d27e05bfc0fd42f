/*
 * Sends a prompt to the AI provider chosen in the preferences and hands back the answer as a
 * future. complete joins the system prompt and the instruction, then passes plan providers to
 * PlanTools and network providers through httpRequest and send. isReady answers from cached
 * knowledge without waiting, and readinessChanged tells listeners to ask again. The cache
 * keyPresent_ holds only whether a key exists, not the key, and has no lock, so calls belong on
 * this object's thread.
 */
#include "ai/ai_client.h"

#include "accounts/account_store.h"
#include "ai/plan_tools.h"
#include "platform/keychain.h"
#include "platform/on_device_model.h"
#include "settings/prefs.h"
#include "store/mail_store.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QSslConfiguration>
#include <QTimer>

#include <memory>

namespace quirn {

namespace {

// Gives back a future that already holds the error, so a problem found before anything is sent
// reaches the caller the same way as a failed request.
template <typename T, typename E> QFuture<T> failed(const E &error) {
  QPromise<T> p;
  p.start();
  p.setException(error);
  p.finish();
  return p.future();
}

// Reading and saving both take the item name from here. If the raw name of a provider changed, its
// stored key would no longer be found.
QString keyItem(AIProvider provider) { return QStringLiteral("ai.") + SettingsValues::toRaw(provider); }

// Our own words for a failed connection; Qt's texts hold the request's
// address, and with it Gemini's key.
AIConnectionError connectionError(QNetworkReply::NetworkError error) {
  using E = QNetworkReply::NetworkError;
  using K = AIConnectionError::Kind;
  switch (error) {
  case E::OperationCanceledError:  // the transfer time-out aborts so
  case E::TimeoutError: return {K::timeout, QStringLiteral("The AI service didn't answer in time.")};
  case E::SslHandshakeFailedError:
    return {K::insecure, QStringLiteral("Couldn't make a secure connection to the AI service: its certificate "
                                        "isn't valid for it.")};
  case E::ConnectionRefusedError:
  case E::HostNotFoundError:
  case E::RemoteHostClosedError:
  case E::NetworkSessionFailedError:
  case E::TemporaryNetworkFailureError:
  case E::UnknownNetworkError:
    return {K::unreachable, QStringLiteral("Couldn't reach the AI service. Check that it is running and that this "
                                           "computer is online.")};
  // Errors not listed, such as those of a proxy, get the general text below. So does NoError,
  // which send passes in when a reply ends without an HTTP status.
  default: break;
  }
  return {K::other, QStringLiteral("The connection to the AI service failed.")};
}

QString providerTitle(AIProvider provider) {
  switch (provider) {
  case AIProvider::openai: return QStringLiteral("ChatGPT — API key");
  case AIProvider::anthropic: return QStringLiteral("Claude — API key");
  case AIProvider::gemini: return QStringLiteral("Gemini — API key");
  case AIProvider::ollama: return QStringLiteral("Ollama (on this computer)");
  case AIProvider::lmstudio: return QStringLiteral("LM Studio (on this computer)");
  default: break;
  }
  return {};
}

} // namespace

// Created on first use and never deleted, so its destructor does not run during program exit. The
// first caller's thread becomes the object's thread, and its event loop serves the timers and
// replies.
AIClient &AIClient::shared() {
  static AIClient *client = new AIClient(Prefs::shared(), AccountStore::shared(), MailStore::shared());
  return *client;
}

AIClient::AIClient(Prefs &prefs, AccountStore &accounts, MailStore &store, QObject *parent)
    : QObject(parent), prefs_(prefs), accounts_(accounts), store_(store), plans_(new PlanTools(this)) {
  // The key would go along to wherever a redirect points.
  network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  // A different provider or a changed tool path can alter what isReady returns, so both signals
  // are passed on.
  connect(&prefs_, &Prefs::aiProviderChanged, this, &AIClient::readinessChanged);
  connect(plans_, &PlanTools::toolPathChanged, this, &AIClient::readinessChanged);
}

AIClient::~AIClient() = default;

// Built anew for each request, so edited notes count from the next one. The user's name is taken
// from the first account, and notes made only of blanks add nothing.
QString AIClient::systemPrompt() const {
  const QList<Account> &accounts = accounts_.accounts();
  QString prompt = QStringLiteral("You help ") +
                   (accounts.isEmpty() ? QStringLiteral("the user") : accounts.first().displayName) +
                   QStringLiteral(" with their email.");
  const QString notes = prefs_.writingInstructions().trimmed();
  if (!notes.isEmpty()) prompt += QStringLiteral("\nAbout the user and how they write:\n") + notes;
  return prompt;
}

QString AIClient::onDeviceUnavailableMessage() { return OnDeviceModel::unavailableMessage(); }

// The false stored on the first question also keeps later calls from queueing a second read. With
// a key in the keychain, the first call returns false, the timer then stores true and emits
// readinessChanged, and the next call returns true.
bool AIClient::keyPresent(AIProvider provider) {
  const auto it = keyPresent_.constFind(int(provider));
  if (it != keyPresent_.constEnd()) return *it;
  // Not known yet: ask the keychain after this binding has been evaluated
  // (a Secret Service read spins an event loop), and say no meanwhile.
  keyPresent_.insert(int(provider), false);
  QTimer::singleShot(0, this, [this, provider] {
    const bool present = !apiKey(provider).isEmpty();
    // Compares with the value as it is now, not with the false stored earlier, because noteKey may
    // have updated it before the timer ran.
    if (present == keyPresent_.value(int(provider))) return;
    keyPresent_.insert(int(provider), present);
    emit readinessChanged();
  });
  return false;
}

bool AIClient::isReady() {
  const AIProvider provider = prefs_.aiProvider();
  if (provider == AIProvider::apple) return onDeviceUnavailableMessage().isEmpty();
  if (needsAPIKey(provider)) return keyPresent(provider);
  if (isPlan(provider)) return plans_->cachedToolPath(provider).has_value();
  // What is left needs neither a key nor a plan tool. Whether a local server is running shows only
  // when a request is sent.
  return true;
}

QString AIClient::setupHint() const {
  const AIProvider provider = prefs_.aiProvider();
  if (provider == AIProvider::apple) return onDeviceUnavailableMessage();
  if (isPlan(provider)) return PlanTools::installHint(provider);
  return QStringLiteral("Add your ") + providerTitle(provider) + QStringLiteral(" API key in Settings › AI.");
}

// Waits for the keychain, and a Secret Service read spins an event loop meanwhile, so other slots
// can run before this returns. A missing key comes back as an empty string. loadAPIKey is the
// variant that answers later.
QString AIClient::apiKey(AIProvider provider) const { return Keychain::read(keyItem(provider)).value_or(QString()); }

QFuture<QString> AIClient::loadAPIKey(AIProvider provider) {
  // Shared with the callback, which keeps the promise alive after this function has returned.
  auto promise = std::make_shared<QPromise<QString>>();
  promise->start();
  QFuture<QString> answer = promise->future();
  Keychain::readLater(keyItem(provider), [promise](const std::optional<QString> &key) {
    promise->addResult(key.value_or(QString()));
    promise->finish();
  });
  return answer;
}

void AIClient::setAPIKey(const QString &key, AIProvider provider) {
  // A pasted key may bring blanks or a line break along. Text made only of blanks becomes empty
  // and is noted as no key.
  const QString trimmed = key.trimmed();
  Keychain::save(trimmed, keyItem(provider));
  noteKey(provider, !trimmed.isEmpty());
}

void AIClient::storeAPIKey(const QString &key, AIProvider provider) {
  const QString trimmed = key.trimmed();
  Keychain::saveLater(trimmed, keyItem(provider));
  noteKey(provider, !trimmed.isEmpty());
}

void AIClient::noteKey(AIProvider provider, bool present) {
  // The fallback is the opposite of present, so a provider not yet in the cache counts as changed:
  // with present true the lookup gives false, and the signal goes out. The cache is updated before
  // the signal because listeners may call isReady at once.
  const bool changed = keyPresent_.value(int(provider), !present) != present;
  keyPresent_.insert(int(provider), present);
  if (changed) emit readinessChanged();
}

// Only the Anthropic request is given maxTokens. A provider without a network route ends in the
// throw at the bottom, which complete turns into a failed future. Reading a key here can spin an
// event loop, as described at apiKey.
AIHTTPRequest AIClient::httpRequest(AIProvider provider, const QString &system, const QString &text,
                                    int maxTokens) const {
  // The stored texts may carry the blanks they were typed with.
  const QString model = prefs_.effectiveModel().trimmed();
  switch (provider) {
  case AIProvider::openai: {
    QUrl url = AIHTTP::publicHost(AIProvider::openai);
    url.setPath(QStringLiteral("/v1/chat/completions"));
    return AIHTTP::chatCompletionsRequest(url, apiKey(provider), model, system, text, 120);
  }
  // Uses the same request form as OpenAI, but with the address from the preferences and without a
  // key.
  case AIProvider::lmstudio:
    return AIHTTP::chatCompletionsRequest(
        AIHTTP::localAddress(prefs_.effectiveBaseURL(), QStringLiteral("/v1/chat/completions")), std::nullopt, model,
        system, text, 120);
  case AIProvider::anthropic: return AIHTTP::anthropicRequest(apiKey(provider), model, maxTokens, system, text);
  case AIProvider::gemini: return AIHTTP::geminiRequest(apiKey(provider), model, system, text);
  case AIProvider::ollama: return AIHTTP::ollamaRequest(prefs_.effectiveBaseURL(), model, system, text);
  default: break;
  }
  throw AIError(QStringLiteral("This AI isn't reached over the network."));
}

QFuture<QString> AIClient::complete(const QString &instruction, const QString &text, int maxTokens) {
  const AIProvider provider = prefs_.aiProvider();
  const QString system = systemPrompt() + QStringLiteral("\n\n") + instruction;
  if (provider == AIProvider::apple) {
    const QString why = onDeviceUnavailableMessage();
    return failed<QString>(AIError(why.isEmpty() ? QStringLiteral("The on-device AI isn't available right now.") : why));
  }
  if (isPlan(provider)) return plans_->runCLI(provider, system, text, prefs_.aiModel().trimmed());
  // Building the request can throw before anything is sent. Catching it here means callers have to
  // look for this error only in the future.
  try {
    return send(httpRequest(provider, system, text, maxTokens));
  } catch (const AIError &e) {
    return failed<QString>(e);
  }
}

QFuture<QString> AIClient::send(const AIHTTPRequest &r) {
  QNetworkRequest request(r.url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  for (const auto &[name, value] : r.headers) request.setRawHeader(name, value);
  // With manual redirects a 3xx answer finishes the reply like any other status and goes on to
  // checkResponse.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  // Qt counts in milliseconds, so 120 seconds become 120000. The timer covers time without any
  // bytes moving, not the whole length of the transfer. An override above 0 replaces the request's
  // own value.
  request.setTransferTimeout(timeoutOverrideMs_ > 0 ? timeoutOverrideMs_ : r.timeoutSeconds * 1000);
  // The extra certificates are added to the default ones, so publicly issued certificates keep
  // working.
  if (!caCertificates_.isEmpty()) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(caCertificates_);
    request.setSslConfiguration(tls);
  }
  auto promise = std::make_shared<QPromise<QString>>();
  promise->start();
  QNetworkReply *reply = network_.post(request, QJsonDocument(r.body).toJson(QJsonDocument::Compact));
  const AIWireFormat format = r.format;
  // With this as context the handler is dropped if the client is destroyed first. The promise then
  // goes with it, which cancels the future and leaves no one waiting.
  connect(reply, &QNetworkReply::finished, this, [reply, promise, format] {
    reply->deleteLater();
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt reports a 4xx or 5xx answer as an error of its own too; the service's
    // words are in the body. A failure below HTTP (refused, reset, too slow,
    // a broken TLS handshake, a body cut off) is the connection's, even when
    // a status line had arrived.
    const bool transportFailed = error != QNetworkReply::NoError && int(error) < 200;
    try {
      // A refused connection is error 1 and is thrown here. A 404 arrives as error 203 with a
      // valid status, so its body goes to checkResponse. The test comes before parsing because a
      // body cut short can carry status 200.
      if (transportFailed || !status.isValid()) throw connectionError(error);
      promise->addResult(AIHTTP::parse(format, AIHTTP::checkResponse(status.toInt(), reply->readAll())));
    } catch (const AIError &e) {
      promise->setException(e);
    } catch (const AIConnectionError &e) {
      promise->setException(e);
    }
    // Reached after a result and after either exception, so the future finishes in each case.
    promise->finish();
  });
  return promise->future();
}

} // namespace quirn
