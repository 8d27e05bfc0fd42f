#pragma once
// The account form's state and rules: adding a new account or changing one,
// with a password or an OAuth sign-in, proven against its servers before
// anything is stored. The QML view binds to it and calls its actions.

#include "accounts/account_verification.h"
#include "accounts/oauth_tokens.h"
#include "model/account.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace quirn {

class AccountStore;
class OAuthFlow;

class AddAccountForm : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The id of the account being changed; empty while adding.
  Q_PROPERTY(QString editingID READ editingID WRITE setEditingID NOTIFY changed)
  Q_PROPERTY(bool editing READ editing NOTIFY changed)
  Q_PROPERTY(int provider READ providerIndex NOTIFY changed)
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
  Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY changed)
  Q_PROPERTY(QString imapHost READ imapHost WRITE setImapHost NOTIFY changed)
  Q_PROPERTY(int imapPort READ imapPort WRITE setImapPort NOTIFY changed)
  Q_PROPERTY(int imapSecurity READ imapSecurity WRITE setImapSecurity NOTIFY changed)
  Q_PROPERTY(QString smtpHost READ smtpHost WRITE setSmtpHost NOTIFY changed)
  Q_PROPERTY(int smtpPort READ smtpPort WRITE setSmtpPort NOTIFY changed)
  Q_PROPERTY(int smtpSecurity READ smtpSecurity WRITE setSmtpSecurity NOTIFY changed)
  Q_PROPERTY(bool showAdvanced READ showAdvanced WRITE setShowAdvanced NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)
  Q_PROPERTY(bool usesOAuth READ usesOAuth NOTIFY changed)
  Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
  Q_PROPERTY(QString signedInAs READ signedInAs NOTIFY changed)
  Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString saveTitle READ saveTitle NOTIFY changed)
  Q_PROPERTY(QString passwordLabel READ passwordLabel NOTIFY changed)
  Q_PROPERTY(QString passwordPlaceholder READ passwordPlaceholder NOTIFY changed)
  Q_PROPERTY(QString helpText READ helpText NOTIFY changed)
  Q_PROPERTY(QString signInHint READ signInHint NOTIFY changed)
  Q_PROPERTY(bool showOutlookWarning READ showOutlookWarning NOTIFY changed)
  Q_PROPERTY(QString serverSummary READ serverSummary NOTIFY changed)
  Q_PROPERTY(QStringList providerTitles READ providerTitles CONSTANT)
  Q_PROPERTY(QStringList securityTitles READ securityTitles CONSTANT)

 public:
  // The colours of new accounts, by the number of accounts before it modulo 7.
  static const QStringList &accountColors();
  static QString providerTitle(ProviderKind kind);
  static QString securityTitle(ConnectionSecurity security);
  // The full name of the logged-in user (the passwd entry's GECOS name up to
  // its first comma); empty when there is none.
  static QString fullUserName();

  // Over the application's account list.
  explicit AddAccountForm(QObject *parent = nullptr);
  explicit AddAccountForm(AccountStore &accounts, QObject *parent = nullptr);
  ~AddAccountForm() override;

  // Trust beside Qt's default TLS settings, and the wait per read (tests).
  void setVerifyOptions(const VerifyOptions &options) { verifyOptions_ = options; }
  // The sign-in flow each "Sign In…" makes (tests install a browser opener).
  void setFlowFactory(std::function<OAuthFlow *(QObject *parent)> factory) { flowFactory_ = std::move(factory); }

  QString editingID() const { return editing_ ? editing_->id : QString(); }
  void setEditingID(const QString &id);
  bool editing() const { return editing_.has_value(); }
  ProviderKind provider() const { return provider_; }
  int providerIndex() const { return static_cast<int>(provider_); }
  const QString &name() const { return name_; }
  void setName(const QString &v) { set(name_, v); }
  const QString &email() const { return email_; }
  // Programmatic changes (a sign-in's address) guess nothing; the view calls
  // emailEdited for what the user types.
  void setEmail(const QString &v) { set(email_, v); }
  const QString &password() const { return password_; }
  void setPassword(const QString &v) { set(password_, v); }
  const QString &username() const { return username_; }
  void setUsername(const QString &v) { set(username_, v); }
  const QString &imapHost() const { return imapHost_; }
  void setImapHost(const QString &v) { set(imapHost_, v); }
  int imapPort() const { return imapPort_; }
  void setImapPort(int v) { set(imapPort_, v); }
  int imapSecurity() const { return static_cast<int>(imapSecurity_); }
  void setImapSecurity(int v);
  const QString &smtpHost() const { return smtpHost_; }
  void setSmtpHost(const QString &v) { set(smtpHost_, v); }
  int smtpPort() const { return smtpPort_; }
  void setSmtpPort(int v) { set(smtpPort_, v); }
  int smtpSecurity() const { return static_cast<int>(smtpSecurity_); }
  void setSmtpSecurity(int v);
  bool showAdvanced() const { return showAdvanced_; }
  void setShowAdvanced(bool v) { set(showAdvanced_, v); }
  bool busy() const { return busy_; }
  QString error() const { return error_.value_or(QString()); }
  bool pickedByHand() const { return pickedByHand_; }
  const std::optional<OAuthTokens> &oauthTokens() const { return oauthTokens_; }

  bool usesOAuth() const;
  bool signedIn() const { return oauthTokens_.has_value(); }
  QString signedInAs() const;
  bool canSave() const;
  QString title() const;
  QString saveTitle() const { return editing() ? QStringLiteral("Save") : QStringLiteral("Add Account"); }
  QString passwordLabel() const;
  QString passwordPlaceholder() const { return editing() ? QStringLiteral("Unchanged") : QString(); }
  QString helpText() const;
  QString signInHint() const;
  bool showOutlookWarning() const { return provider_ == ProviderKind::outlook && !usesOAuth(); }
  QString serverSummary() const;
  QStringList providerTitles() const;
  QStringList securityTitles() const;

  // A tile: the provider chosen by hand, its servers filled in.
  Q_INVOKABLE void chooseTile(int kind);
  // What the user typed into the address field: may switch the provider and
  // the servers (never while editing, and never for a sign-in's address).
  Q_INVOKABLE void emailEdited(const QString &text);
  // An account found on this computer: its provider and address.
  Q_INVOKABLE void importPicked(const QString &email, const QString &kind);
  // Verifies against the servers, then stores the account and its secret.
  // Ignored while a save is running.
  Q_INVOKABLE void save();
  // Starts a sign-in in the browser; a pending one is cancelled first.
  Q_INVOKABLE void signIn();
  // Ends the form without storing anything; a pending sign-in is cancelled.
  Q_INVOKABLE void cancel();

 signals:
  void changed();
  // The account was stored; the presenter closes the form or moves on.
  void saved();
  void cancelled();

 private:
  template <class T>
  void set(T &field, const T &value) {
    if (field == value) return;
    field = value;
    emit changed();
  }
  void reset();
  void applyPreset(ProviderKind kind);
  void guessServers(const QString &address);
  void setError(std::optional<QString> e);
  void finishSave(const Account &account, const QString &secret, const std::optional<OAuthTokens> &tokens,
                  std::exception_ptr failure);
  void cancelFlow();

  AccountStore &accounts_;
  std::optional<Account> editing_;
  ProviderKind provider_ = ProviderKind::gmail;
  QString name_;
  QString email_;
  QString password_;
  QString username_;
  QString imapHost_;
  int imapPort_ = 993;
  ConnectionSecurity imapSecurity_ = ConnectionSecurity::tls;
  QString smtpHost_;
  int smtpPort_ = 465;
  ConnectionSecurity smtpSecurity_ = ConnectionSecurity::tls;
  bool showAdvanced_ = false;
  bool busy_ = false;
  std::optional<QString> error_;
  std::optional<OAuthTokens> oauthTokens_;
  bool pickedByHand_ = false;
  VerifyOptions verifyOptions_;
  std::function<OAuthFlow *(QObject *)> flowFactory_;
  QPointer<OAuthFlow> flow_;
};

}  // namespace quirn
