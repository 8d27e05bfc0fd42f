/*
 * Holds the fields of the form that adds or edits an account and carries them into the store. A
 * provider tile, a typed address or an import fills the server fields through applyPreset() and
 * guessServers(), and signIn() fetches OAuth tokens through a browser flow. save() builds an
 * Account from the fields and has it verified asynchronously; only when that succeeds does
 * finishSave() store it. A value in editing_ separates an edit from a new account, busy_ blocks a
 * second save, and flow_ marks the one sign-in whose answer still counts.
 */
#include "ui/settings/add_account_form.h"

#include "accounts/account_store.h"
#include "accounts/oauth_flow.h"
#include "accounts/provider_presets.h"
#include "accounts/system_accounts_import.h"
#include "engine/future_util.h"
#include "platform/keychain.h"

#include <QDesktopServices>
#include <QUuid>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace quirn {

namespace {

QString trimmed(const QString &s) { return s.trimmed(); }

bool validPort(int port) { return port >= 1 && port <= 65535; }

// The index counts in the order that securityTitles() lists. One out of range falls back to TLS,
// not to a weaker choice.
ConnectionSecurity securityAt(int index) {
  const auto &all = allConnectionSecurities();
  return index >= 0 && index < all.size() ? all[index] : ConnectionSecurity::tls;
}

}  // namespace

const QStringList &AddAccountForm::accountColors() {
  static const QStringList colors{"#F2542D", "#3D7BFA", "#22A06B", "#8E5CF7", "#E8448C", "#F5A524", "#14B8A6"};
  return colors;
}

QString AddAccountForm::providerTitle(ProviderKind kind) {
  return providerDisplayName(kind);
}

QString AddAccountForm::securityTitle(ConnectionSecurity security) {
  switch (security) {
    case ConnectionSecurity::tls: return QStringLiteral("SSL/TLS");
    case ConnectionSecurity::startTLS: return QStringLiteral("STARTTLS");
    case ConnectionSecurity::none: break;
  }
  return QStringLiteral("None (unsafe)");
}

QString AddAccountForm::fullUserName() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf() gives -1 when the system sets no limit, so a size of our own is used.
  if (size <= 0) size = 16384;
  // The strings in `entry` point into this buffer, so it has to live until the name is converted.
  std::vector<char> buffer(static_cast<size_t>(size));
  passwd entry{};
  passwd *found = nullptr;
  // A user without an entry is not an error to getpwuid_r(): it returns 0 and leaves `found` null,
  // hence the separate test.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_gecos)
    return {};
  // GECOS holds the full name first, then office and telephone fields.
  return QString::fromLocal8Bit(found->pw_gecos).section(QLatin1Char(','), 0, 0).trimmed();
}

AddAccountForm::AddAccountForm(QObject *parent) : AddAccountForm(AccountStore::shared(), parent) {}

AddAccountForm::AddAccountForm(AccountStore &accounts, QObject *parent) : QObject(parent), accounts_(accounts) {
  reset();
}

AddAccountForm::~AddAccountForm() { cancelFlow(); }

void AddAccountForm::reset() {
  name_ = fullUserName();
  applyPreset(ProviderKind::gmail);
}

void AddAccountForm::setEditingID(const QString &id) {
  // Setting the id that is already being edited returns early and keeps what the user has typed.
  if (editingID() == id && (editing_.has_value() || id.isEmpty())) return;
  // An id the store does not know leaves editing_ empty, and the form then adds a new account.
  editing_ = id.isEmpty() ? std::nullopt : accounts_.account(id);
  if (!editing_) {
    reset();
    emit changed();
    return;
  }
  const Account &a = *editing_;
  provider_ = a.provider;
  name_ = a.displayName;
  email_ = a.email;
  username_ = a.username;
  imapHost_ = a.imap.host;
  imapPort_ = a.imap.port;
  imapSecurity_ = a.imap.security;
  smtpHost_ = a.smtp.host;
  smtpPort_ = a.smtp.port;
  smtpSecurity_ = a.smtp.security;
  showAdvanced_ = true;
  // The stored password is not loaded: an empty field during an edit means that save() reads it
  // from the Keychain. An OAuth account starts without tokens and needs a new sign-in before
  // canSave() allows it.
  password_.clear();
  oauthTokens_.reset();
  emit changed();
}

void AddAccountForm::setImapSecurity(int v) { set(imapSecurity_, securityAt(v)); }
void AddAccountForm::setSmtpSecurity(int v) { set(smtpSecurity_, securityAt(v)); }

void AddAccountForm::applyPreset(ProviderKind kind) {
  provider_ = kind;
  if (kind == ProviderKind::other) {
    // There is no fixed preset here, so the servers are derived from the address typed so far.
    guessServers(email_);
  } else {
    const ProviderPresets::Preset p = ProviderPresets::preset(kind);
    imapHost_ = p.imap.host;
    imapPort_ = p.imap.port;
    imapSecurity_ = p.imap.security;
    smtpHost_ = p.smtp.host;
    smtpPort_ = p.smtp.port;
    smtpSecurity_ = p.smtp.security;
  }
  // A sign-in belongs to the provider it was made for.
  oauthTokens_.reset();
  emit changed();
}

void AddAccountForm::guessServers(const QString &address) {
  const ProviderPresets::Preset p = ProviderPresets::presetForEmail(address);
  imapHost_ = p.imap.host;
  imapPort_ = p.imap.port;
  imapSecurity_ = p.imap.security;
  smtpHost_ = p.smtp.host;
  smtpPort_ = p.smtp.port;
  smtpSecurity_ = p.smtp.security;
  // Guessed servers may be wrong, so the fields that show them are opened.
  showAdvanced_ = true;
  emit changed();
}

void AddAccountForm::chooseTile(int kind) {
  const auto &all = allProviderKinds();
  if (kind < 0 || kind >= all.size()) return;
  // From now on emailEdited() no longer switches the provider by the address.
  pickedByHand_ = true;
  applyPreset(all[kind]);
  setError(std::nullopt);
}

void AddAccountForm::emailEdited(const QString &text) {
  set(email_, text);
  // Servers of an existing account are not replaced because its address changes, and without an @
  // there is no domain to go by.
  if (editing() || !text.contains(QLatin1Char('@'))) return;
  const ProviderPresets::Preset guess = ProviderPresets::presetForEmail(text);
  // An address of a known provider selects it, unless the user chose a tile. An unknown domain
  // does not switch the form to "other" by itself.
  if (guess.provider != ProviderKind::other && !pickedByHand_ && guess.provider != provider_)
    applyPreset(guess.provider);
  // The preset for an address can name other hosts than the one for its provider, so the hosts are
  // taken over even when the provider stays. Ports and security are left alone.
  if (guess.provider == provider_ && provider_ != ProviderKind::other) {
    imapHost_ = guess.imap.host;
    smtpHost_ = guess.smtp.host;
    emit changed();
  }
  if (provider_ == ProviderKind::other) guessServers(text);
}

void AddAccountForm::importPicked(const QString &email, const QString &kind) {
  const ProviderKind k = SystemAccountsImport::kindForType(email, kind);
  applyPreset(k);
  set(email_, email);
  // applyPreset() above still guessed from the previous address, so the guess is made again with
  // the imported one.
  if (k == ProviderKind::other) guessServers(email);
}

bool AddAccountForm::usesOAuth() const {
  // The provider chosen in the form decides this, not the sign-in method stored with an edited
  // account.
  const AuthKind auth = ProviderPresets::preset(provider_).auth;
  return auth == AuthKind::oauthGoogle || auth == AuthKind::oauthMicrosoft;
}

QString AddAccountForm::signedInAs() const {
  // The address comes from the tokens when the provider gave one, else from the form.
  if (!oauthTokens_) return {};
  const QString who = oauthTokens_->email && !oauthTokens_->email->isEmpty() ? *oauthTokens_->email : email_;
  return QStringLiteral("Signed in as ") + who;
}

bool AddAccountForm::canSave() const {
  if (!email_.contains(QLatin1Char('@')) || imapHost_.isEmpty() || smtpHost_.isEmpty()) return false;
  if (!validPort(imapPort_) || !validPort(smtpPort_)) return false;
  if (usesOAuth()) return oauthTokens_.has_value();
  if (!password_.isEmpty()) return true;
  // Without a typed password only an edit can go on, and only with both hosts unchanged. They are
  // compared trimmed, the form in which save() stores them.
  if (!editing()) return false;
  // The stored password goes only to the servers it was given for.
  return trimmed(imapHost_) == editing_->imap.host && trimmed(smtpHost_) == editing_->smtp.host;
}

QString AddAccountForm::title() const {
  return editing() ? QStringLiteral("Edit ") + editing_->email : QStringLiteral("Add an account");
}

QString AddAccountForm::passwordLabel() const {
  return provider_ == ProviderKind::other ? QStringLiteral("Password") : QStringLiteral("App password");
}

QString AddAccountForm::helpText() const {
  // For "other" the help follows the address, so a domain with instructions of its own still shows
  // them.
  const ProviderPresets::Preset p =
      provider_ == ProviderKind::other ? ProviderPresets::presetForEmail(email_) : ProviderPresets::preset(provider_);
  return p.help.value_or(QString());
}

QString AddAccountForm::signInHint() const {
  if (provider_ == ProviderKind::outlook)
    return QStringLiteral("Use an @outlook.com, @hotmail.com or @live.com address, or a work Microsoft 365 address.");
  return QStringLiteral("Use your Google account.");
}

QString AddAccountForm::serverSummary() const {
  // With the advanced fields open the hosts can be read there, so no summary is needed.
  if (showAdvanced_ || imapHost_.isEmpty()) return {};
  return imapHost_ + QStringLiteral(" · ") + smtpHost_;
}

QStringList AddAccountForm::providerTitles() const {
  QStringList out;
  // The order has to stay that of allProviderKinds(), because chooseTile() takes an index into the
  // same list.
  for (ProviderKind k : allProviderKinds()) out << providerTitle(k);
  return out;
}

QStringList AddAccountForm::securityTitles() const {
  QStringList out;
  for (ConnectionSecurity s : allConnectionSecurities()) out << securityTitle(s);
  return out;
}

void AddAccountForm::setError(std::optional<QString> e) { set(error_, e); }

void AddAccountForm::save() {
  // A second press while the first is being verified would add the account twice.
  if (busy_ || !canSave()) return;
  setError(std::nullopt);
  const QString address = trimmed(email_);
  // Only a new account is checked, since an edited one would find itself in the list. Case is
  // ignored, so the same address in capitals is a duplicate too.
  if (!editing()) {
    for (const Account &a : accounts_.accounts()) {
      if (a.email.toLower() == address.toLower()) {
        setError(address + QStringLiteral(" is already in Quirn."));
        return;
      }
    }
    if (usesOAuth() && !oauthTokens_) {
      setError(QStringLiteral("Sign in with your ") +
               (provider_ == ProviderKind::outlook ? QStringLiteral("Microsoft") : QStringLiteral("Google")) +
               QStringLiteral(" account first."));
      return;
    }
  }
  Account a;
  if (editing()) {
    // Starting from the stored account keeps its id and what this form does not edit, such as
    // signatures and aliases.
    a = *editing_;
  } else {
    // The id is also the key under which the account's secret is read from the Keychain below.
    a.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    a.enabled = true;
    // Colours go round by the number of accounts: with seven colours, the ninth account finds
    // eight stored and gets 8 % 7 = 1, the second colour.
    a.colorHex = accountColors().at(accounts_.accounts().size() % accountColors().size());
  }
  a.email = address;
  a.displayName = trimmed(name_);
  a.provider = provider_;
  a.imap = {trimmed(imapHost_), imapPort_, imapSecurity_};
  a.smtp = {trimmed(smtpHost_), smtpPort_, smtpSecurity_};
  // An empty user name means that the server expects the full address.
  a.username = trimmed(username_).isEmpty() ? address : trimmed(username_);
  a.auth = usesOAuth() ? ProviderPresets::preset(provider_).auth : AuthKind::password;

  // The secret is the access token for OAuth, else the typed password, else the stored one.
  // canSave() lets the last case through only for an edit whose hosts are unchanged.
  QString secret;
  if (usesOAuth())
    secret = oauthTokens_ ? oauthTokens_->accessToken : QString();
  else if (!password_.isEmpty())
    secret = password_;
  else
    secret = Keychain::read(a.id).value_or(QString());
  const std::optional<OAuthTokens> tokens = usesOAuth() ? oauthTokens_ : std::nullopt;

  busy_ = true;
  emit changed();
  // The callback holds copies of the account, secret and tokens, so what gets stored is exactly
  // what was verified, even if the fields change meanwhile.
  whenFinished(verifyAccountAsync(a, secret, verifyOptions_), this,
               [this, a, secret, tokens](std::exception_ptr failure) { finishSave(a, secret, tokens, failure); });
}

void AddAccountForm::finishSave(const Account &account, const QString &secret,
                                const std::optional<OAuthTokens> &tokens, std::exception_ptr failure) {
  // Cleared on every outcome, so that the user can try again after a failure. The typed password
  // is kept in that case and dropped only once the account is stored.
  busy_ = false;
  if (failure) {
    // Set directly and not through setError(), because the signal below has to announce the end of
    // busy_ as well.
    error_ = errorText(failure);
    emit changed();
    return;
  }
  QString problem;
  if (!accounts_.saveTokens(account, secret, tokens, &problem)) {
    error_ = problem;
    emit changed();
    return;
  }
  // The engine follows the saved account (its synchronisation restarts with
  // the new settings and secret) through the account list's signal.
  if (editing_) editing_ = account;
  password_.clear();
  emit changed();
  // Comes last, so that listeners find the form already settled.
  emit saved();
}

namespace {

// The sign-in page opens in the desktop's browser.
OAuthFlow *makeBrowserFlow(QObject *parent) {
  auto *flow = new OAuthFlow(parent);
  flow->setBrowserOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); });
  return flow;
}

} // namespace

void AddAccountForm::signIn() {
  setError(std::nullopt);
  // The browser window cannot be watched: a new sign-in ends the old one.
  cancelFlow();
  OAuthFlow *flow = flowFactory_ ? flowFactory_(this) : makeBrowserFlow(this);
  // Has to be set before signIn(), because the callback compares flow_ with its own flow to see
  // whether it is still wanted.
  flow_ = flow;
  // Any provider that is not Microsoft's is signed in through Google.
  const bool google = ProviderPresets::preset(provider_).auth != AuthKind::oauthMicrosoft;
  const std::optional<QString> hint = email_.isEmpty() ? std::nullopt : std::optional<QString>(email_);
  const ProviderKind madeFor = provider_;
  deliverTo<OAuthTokens>(this, flow->signIn(google, hint), [this, flow, madeFor](QFuture<OAuthTokens> f) {
    // A cancelled flow finds flow_ null or pointing to a newer one, so neither its tokens nor its
    // error reach the form. The flow is deleted only here, after the comparison, so a newer one
    // cannot have taken its address.
    const bool current = flow_ == flow;
    if (current) flow_ = nullptr;
    flow->deleteLater();
    if (!current) return;  // superseded by a newer sign-in or the form's end
    try {
      // result() throws the failure of the sign-in again, and the catch below turns it into the
      // form's error.
      const OAuthTokens t = f.result();
      if (provider_ != madeFor) return;  // the user switched providers meanwhile
      oauthTokens_ = t;
      if (t.email && !t.email->isEmpty()) {
        email_ = *t.email;
        // A user name typed for another address no longer fits; left empty, save() uses the new
        // address.
        username_.clear();
      }
      // The name the form made up from the system's user is only a start:
      // the provider's beats it, a name the user typed does not lose to it.
      if (t.name && !t.name->isEmpty() && (name_.isEmpty() || name_ == fullUserName())) name_ = *t.name;
      emit changed();
    } catch (...) {
      setError(errorText(std::current_exception()));
    }
  });
}

void AddAccountForm::cancelFlow() {
  if (!flow_) return;
  OAuthFlow *flow = flow_;
  // Cleared before cancel(), so that a callback run by the cancelling already sees its flow as
  // outdated and reports no error. The flow's deletion is left to that callback.
  flow_ = nullptr;
  flow->cancel();
}

void AddAccountForm::cancel() {
  cancelFlow();
  emit cancelled();
}

}  // namespace quirn
