#pragma once
// AIClient: the one way to the AI for every feature (prompts, ask your mail,
// the compose window, the thread view, the settings' test).

#include "ai/ai_error.h"
#include "ai/ai_http.h"
#include "model/mail_records.h"
#include "settings/settings_values.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <memory>

namespace quirn {

class AccountStore;
class MailStore;
class PlanTools;
class Prefs;

// The two texts and the token limit of one request.
struct AIPrompt {
  QString instruction;  // goes after the system prompt
  QString text;         // the user message
  int maxTokens = 0;    // reaches only Anthropic's requests
  bool operator==(const AIPrompt &) const = default;
};

// What askMail answers: source n of the answer's "[n]" is sources[n - 1].
struct AskAnswer {
  QString answer;
  QList<MailMessage> sources;
};

// GUI thread only. Holds no settings of its own: every call reads the
// provider, model, base address, notes and key afresh, so a change applies
// to the next request; one in flight goes on.
//
// Futures fail with AIError (the service's refusal, a missing tool, settings
// that make no request) or AIConnectionError (nothing answered, too slow, no
// secure connection); `describeAIFailure` gives the text to show. Answers
// are trimmed; an empty answer is no failure. Nothing is retried.
//
// Keys live only in the keychain, as items "ai.<provider>"; they are never
// written to the settings or the log, and no error text holds one. Redirects
// are not followed (the key would go along).
class AIClient : public QObject {
  Q_OBJECT
  // For bindings: cheap, never touches the keychain or a shell (see isReady).
  Q_PROPERTY(bool ready READ isReady NOTIFY readinessChanged)
  Q_PROPERTY(QString setupHint READ setupHint NOTIFY readinessChanged)

public:
  // The application's client over Prefs, AccountStore and MailStore shared.
  static AIClient &shared();

  AIClient(Prefs &prefs, AccountStore &accounts, MailStore &store, QObject *parent = nullptr);
  ~AIClient() override;

  // ---- Requests --------------------------------------------------------------
  // systemPrompt(), a blank line and `instruction` as the system text; `text`
  // as the user message.
  QFuture<QString> complete(const QString &instruction, const QString &text, int maxTokens);
  QFuture<QString> complete(const AIPrompt &prompt) { return complete(prompt.instruction, prompt.text, prompt.maxTokens); }

  // "You help <first account's display name | the user> with their email."
  // plus the user's writing notes when there are any.
  Q_INVOKABLE QString systemPrompt() const;

  // Whether the chosen provider can be asked now. Answers from memory: the
  // key providers from a record of which keys are set (filled on first use
  // and by setAPIKey), the plans from the tool location last found (a lookup
  // starts off the GUI thread when it is stale; readinessChanged follows).
  Q_INVOKABLE bool isReady();
  // What the user must do when isReady is false.
  Q_INVOKABLE QString setupHint() const;
  // Empty when the on-device model can be used, else why not.
  static QString onDeviceUnavailableMessage();

  // ---- Keys ------------------------------------------------------------------
  // The stored key, or empty. Reads the keychain (not for bindings).
  QString apiKey(AIProvider provider) const;
  // The same key read without blocking (for views): the future finishes on
  // the GUI thread when the keychain answers, never before this returns.
  QFuture<QString> loadAPIKey(AIProvider provider);
  // Stores the key trimmed; an empty key is stored as an empty item.
  void setAPIKey(const QString &key, AIProvider provider);
  // The same without waiting for the keychain (a field that stores as the
  // user types): writes land in order, and a read asked for later sees them.
  void storeAPIKey(const QString &key, AIProvider provider);

  // ---- Writing prompts -------------------------------------------------------
  QFuture<QString> draftReply(const QString &request, const QList<MailMessage> &conversation, const QString &draft);
  QFuture<QString> briefing(const QList<MailMessage> &unread);
  QFuture<QStringList> suggestReplies(const QList<MailMessage> &conversation);
  QFuture<QString> translate(const QString &text, const QString &languageCode);
  // Searches the stored mail for the question's terms (or takes the newest
  // inbox and sent mail) and asks about them.
  QFuture<AskAnswer> askMail(const QString &question);

  // The prompts those send (pure; any thread).
  static AIPrompt draftReplyPrompt(const QString &request, const QList<MailMessage> &conversation,
                                   const QString &draft);
  static AIPrompt briefingPrompt(const QList<MailMessage> &unread);
  static AIPrompt suggestRepliesPrompt(const QList<MailMessage> &conversation);
  static AIPrompt translatePrompt(const QString &text, const QString &languageCode);
  // The candidates askMail sends, newest first, at most 25.
  QList<MailMessage> askMailCandidates(const QString &question);
  static AIPrompt askMailPrompt(const QString &question, const QList<MailMessage> &candidates);

  // ---- Mail as prompt text (pure; any thread) --------------------------------
  // The body without quoted history, attributions and forwarded originals.
  static QString stripQuotedText(const QString &body);
  // The last 8 messages as From/Date/Subject blocks, the last `budget`
  // characters of them.
  static QString conversationTranscript(const QList<MailMessage> &messages, int budget);
  // Medium date and short time in the current locale.
  static QString dateForm(const QDateTime &date);
  // The question's words of 3+ characters that are not stop words, in order.
  static QStringList searchTerms(const QString &question);
  // The replies in an answer split at "###", trimmed, at most three.
  static QStringList splitReplies(const QString &answer);
  // The locale's name of a language code, else the code.
  static QString languageName(const QString &languageCode);

  // ---- Parts, for the settings view and tests --------------------------------
  PlanTools &planTools() { return *plans_; }
  // The request complete() would send to an HTTP provider now. Throws AIError
  // when the settings form no address.
  AIHTTPRequest httpRequest(AIProvider provider, const QString &system, const QString &text, int maxTokens) const;
  // Extra certificate authorities for HTTPS (tests trust their own CA so).
  void setCACertificates(const QList<QSslCertificate> &certificates) { caCertificates_ = certificates; }
  // Shortens every HTTP provider's time-out (tests); 0 keeps the providers'.
  void setTimeoutOverrideMs(int ms) { timeoutOverrideMs_ = ms; }

signals:
  void readinessChanged();

private:
  QFuture<QString> send(const AIHTTPRequest &request);
  bool keyPresent(AIProvider provider);
  void noteKey(AIProvider provider, bool present);

  Prefs &prefs_;
  AccountStore &accounts_;
  MailStore &store_;
  // askMail's searches read on a connection of their own, with a small page
  // cache: on the store's shared one every page they read would stay, up
  // to the ceiling set for the lists, and crowd the lists' pages out.
  MailStore &askReader();
  std::unique_ptr<MailStore> askReader_;
  bool askReaderTried_ = false;
  PlanTools *plans_;
  QNetworkAccessManager network_;
  QList<QSslCertificate> caCertificates_;
  int timeoutOverrideMs_ = 0;
  // Whether each key provider has a non-empty key; filled on first ask.
  QHash<int, bool> keyPresent_;
};

} // namespace quirn
