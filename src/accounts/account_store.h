#pragma once

#include "accounts/oauth_tokens.h"
#include "model/account.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace quirn {

// The application's one list of mail accounts (accounts.json) and the only
// way to their secrets. Lives on the GUI thread.
//
// Credentials: `credential` gives a connection its secret, the stored
// password or a current OAuth access token, refreshing an expired token once
// per account however many connections ask at the same time. Failures are
// MailNetError::auth with a text for the user.
//
// The list file: when accounts.json exists but cannot be read or decoded,
// the list starts empty, `loadError` says why, and the file is never written
// over for the rest of the run (changes stay in memory and each attempted
// write reports `saveFailed`), so a damaged list is never replaced by an
// empty or partial one. `saveTokens` refuses outright meanwhile: an account
// added then would be gone at the next start while its secret stayed in
// the keychain with nothing pointing at it.
class AccountStore : public QObject {
  Q_OBJECT
public:
  using Clock = std::function<QDateTime()>;
  using AccountDataEraser = std::function<void(const QString &accountID)>;

  // The application's instance over accounts.json in the application folder.
  static AccountStore &shared();

  // An instance over a given list file (tests, tools).
  explicit AccountStore(const QString &file, QObject *parent = nullptr);
  ~AccountStore() override;

  const QList<Account> &accounts() const { return accounts_; }
  // Replaces the list in memory (no write); signals when it differs.
  void setAccounts(const QList<Account> &accounts);

  std::optional<Account> account(const QString &id) const;
  // Replaces the account with the same id in place and writes the file;
  // nothing happens for an unknown id.
  void update(const Account &account);
  // The same for a field typed a key at a time: the list changes and signals
  // at once, the file is written once the keys pause (kTypingPauseMs), at
  // `flush`, at the next write of any other change, or when the application
  // quits, whichever comes first; so a burst of keys writes it once.
  void updateWhileTyping(const Account &account);
  // Writes a change `updateWhileTyping` still holds back; nothing otherwise.
  void flush();
  bool writePending() const { return writeLater_.isActive(); }
  static constexpr int kTypingPauseMs = 400;
  // Adds accounts at the end without secrets and writes the file (which a
  // list that could not be read never is: see above).
  void append(const QList<Account> &added);
  // List move: the accounts at `positions` keep their order and go before
  // the account that stood at `destination` (at the end when it is the count).
  void move(const QSet<int> &positions, int destination);
  // Drops every account with that id, writes the file, deletes its keychain
  // items and its stored mail, whether or not the id was listed.
  void remove(const QString &id);
  // Adds or replaces the account (in place) with its secret: the password
  // for password accounts, or the OAuth tokens (then the password is unused).
  // While the list file could not be read, stores nothing, reports
  // `saveFailed` and returns false. When the keychain refuses the secret the
  // account is not added or changed either (it could not sign in), and the
  // result is false; `problem`, when given, gets the reason for the user.
  bool saveTokens(const Account &account, const QString &password, const std::optional<OAuthTokens> &tokens,
                  QString *problem = nullptr);
  // Steps each time `saveTokens` stores a secret for the account, so that a
  // new password restarts its synchronisation even when the account record
  // itself is unchanged (0 before the first).
  quint64 secretRevision(const QString &id) const { return secretRevisions_.value(id); }

  // The secret a connection signs in with. Call on the GUI thread.
  QFuture<QString> credential(const Account &account);
  // The same for worker threads: hops to the GUI thread and waits there for
  // the answer. Throws what `credential` fails with.
  QString credentialBlocking(const Account &account);

  // Why accounts.json could not be read when the store was created.
  const std::optional<QString> &loadError() const { return loadError_; }
  // loadError for the user: what happened to which file, and what to do.
  std::optional<QString> loadErrorAdvice() const;
  const QString &file() const { return file_; }

  // Tests and the application wiring.
  void setClock(Clock clock) { clock_ = std::move(clock); }
  void setAccountDataEraser(AccountDataEraser eraser) { eraser_ = std::move(eraser); }
  const QHash<QString, OAuthTokens> &tokenCache() const { return tokenCache_; }

signals:
  void accountsChanged();
  void tokenCacheChanged();
  // saveTokens stored the account and its secret.
  void accountSaved(const QString &id);
  // A change could not be written to accounts.json; `reason` is for the user.
  void saveFailed(const QString &reason);

private:
  void save();
  QDateTime now() const { return clock_ ? clock_() : QDateTime::currentDateTimeUtc(); }
  void finishRefresh(const QString &id, QFuture<OAuthTokens> done);

  QString file_;
  QList<Account> accounts_;
  QHash<QString, OAuthTokens> tokenCache_;
  QHash<QString, quint64> secretRevisions_;
  std::optional<QString> loadError_;
  Clock clock_;
  AccountDataEraser eraser_;
  QTimer writeLater_;
  // Callers waiting for the refresh in flight, per account id.
  QHash<QString, QList<std::shared_ptr<QPromise<QString>>>> refreshing_;
};

// True for providers that file every message sent over SMTP in Sent
// themselves, so the outbox must not append its own copy.
bool providerSavesSentMail(const Account &account);

} // namespace quirn
