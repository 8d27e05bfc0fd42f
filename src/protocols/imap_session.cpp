// Opening a session: greeting, STARTTLS, sign-in, capabilities.
#include "protocols/imap_client.h"

#include "protocols/protocol_log.h"

#include <algorithm>

namespace quirn {

void IMAPClient::capability() {
  const IMAPReply r = run(IMAPCommand("CAPABILITY"), false);
  takeCapabilities(r);
}

bool IMAPClient::takeCapabilities(const IMAPReply &r) {
  bool found = false;
  for (const auto &resp : r.untagged) {
    if (resp.isEmpty()) continue;
    const auto first = resp.first().text();
    if (!first || first->toUpper() != QLatin1String("CAPABILITY")) continue;
    QSet<QString> caps;
    for (qsizetype i = 1; i < resp.size(); ++i)
      if (auto t = resp[i].text()) caps.insert(t->toUpper());
    capabilities_ = caps;
    found = true;
  }
  if (found) return true;
  // A server may instead name them in the status line's response code,
  // "[CAPABILITY IMAP4rev1 ...] text", sparing the client a round trip.
  static const QLatin1String code("[CAPABILITY ");
  if (!r.text.startsWith(code, Qt::CaseInsensitive)) return false;
  const qsizetype end = r.text.indexOf(']', code.size());
  if (end < 0) return false;
  QSet<QString> caps;
  const QStringList atoms = r.text.mid(code.size(), end - code.size()).split(' ', Qt::SkipEmptyParts);
  for (const QString &atom : atoms) caps.insert(atom.toUpper());
  if (caps.isEmpty()) return false;
  capabilities_ = caps;
  return true;
}

void IMAPClient::connect(const QString &credential) {
  disconnect();
  resetCancellation();
  // Refused before a connection exists: nothing of the secret, not even the
  // user name, goes out unprotected to a host off this machine.
  requireSafeCredentialTransport(account_.host, account_.security);
  auto conn = std::make_unique<MailConnection>(account_.host, account_.port, account_.security,
                                               account_.extraCaCertificates);
  {
    std::lock_guard g(connLock_);
    if (aborted_) throw MailNetError::closed();
    conn_ = std::move(conn);
  }
  conn_->timeout = connectionTimeout;
  // The greeting, too, must be whole within the time-out, not merely have
  // a byte now and then.
  conn_->readDeadline = std::chrono::steady_clock::now() +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(std::clamp(connectionTimeout, 0.0, 1e7)));
  const QString greeting = QString::fromUtf8(conn_->readLine());
  conn_->readDeadline.reset();
  const bool preauth = greeting.startsWith(QLatin1String("* PREAUTH"));
  if (!greeting.startsWith(QLatin1String("* OK")) && !preauth)
    throw MailNetError::server(QStringLiteral("The server said: ") + greeting);
  // A session that is already signed in can never be upgraded: accepting it
  // on a STARTTLS account would run the whole session unprotected.
  if (preauth && account_.security == MailSecurity::startTLS)
    throw MailNetError::server(QStringLiteral("The server signed in before STARTTLS, so the connection "
                                              "can't be protected. Quirn won't use it."));
  // The greeting's own list counts as an answer to CAPABILITY; before
  // STARTTLS it is only used to get that far, and read again once protected.
  IMAPReply greeted;
  greeted.text = greeting.mid(preauth ? 10 : 5).trimmed();
  const bool greetedWithCapabilities = takeCapabilities(greeted);
  if (!greetedWithCapabilities) capability();
  if (account_.security == MailSecurity::startTLS) {
    run(IMAPCommand("STARTTLS"), false);
    reader_.reset();
    conn_->startTLS();
    capabilities_.clear();
    capability();
  }
  // PREAUTH means the server signed us in already; a LOGIN now would only be
  // refused and reported as a wrong password. A sign-in reply that lists the
  // capabilities saves asking again (RFC 3501, 6.2.3).
  const bool known = preauth ? greetedWithCapabilities : signIn(credential);
  if (!known) capability();
  if (capabilities_.contains(QStringLiteral("ENABLE")) && capabilities_.contains(QStringLiteral("UTF8=ACCEPT"))) {
    try {
      // Only an ENABLED response naming it means the server now takes UTF-8
      // in place of CHARSET; a bare OK enabled nothing.
      const IMAPReply r = run(IMAPCommand("ENABLE").raw("UTF8=ACCEPT"), true);
      if (r.status == QLatin1String("OK"))
        for (const auto &resp : r.untagged) {
          if (resp.isEmpty() || resp[0].text().value_or(QString()).toUpper() != QLatin1String("ENABLED")) continue;
          for (qsizetype i = 1; i < resp.size(); ++i)
            if (resp[i].text().value_or(QString()).toUpper() == QLatin1String("UTF8=ACCEPT")) utf8Accepted_ = true;
        }
    } catch (const MailNetError &) {
    }
  }
  if (capabilities_.contains(QStringLiteral("ID"))) {
    try {
      run(IMAPCommand("ID").raw(R"(("name" "Quirn" "version" "1.0"))"), true);
    } catch (const MailNetError &) {
    }
  }
}

bool IMAPClient::signIn(const QString &credential) {
  conn();
  requireSafeCredentialTransport(account_.host, account_.security);
  const auto logRefusal = [this](const QString &logText, const IMAPReply &r) {
    protocolLog(QStringLiteral("imap ") + account_.email + QStringLiteral(": ") + logText + QStringLiteral(" → ") +
                r.status + ' ' + r.text);
  };
  credentialForms_.clear();
  if (!credential.isEmpty()) {
    credentialForms_ << credential;
    const QByteArray utf8 = credential.toUtf8();
    if (!IMAPCommand::needsLiteral(utf8)) {
      const QByteArray q = IMAPCommand::quoted(utf8);
      credentialForms_ << QString::fromUtf8(q.mid(1, q.size() - 2));
    }
  }
  if (account_.auth == IMAPAccount::Auth::password) {
    const IMAPReply r = run(IMAPCommand("LOGIN").arg(account_.username).arg(credential), true, std::nullopt,
                            QStringLiteral("LOGIN ***"));
    if (r.status != QLatin1String("OK")) {
      logRefusal(QStringLiteral("LOGIN ***"), r);
      throw MailNetError::auth(passwordErrorText(r.text));
    }
    return takeCapabilities(r);
  }
  QByteArray sasl = "user=" + account_.username.toUtf8() + '\x01' + "auth=Bearer " + credential.toUtf8() + "\x01\x01";
  if (!credential.isEmpty()) credentialForms_ << QString::fromLatin1(sasl.toBase64());
  const QString tag = nextTag();
  conn().sendBytes(tag.toUtf8() + " AUTHENTICATE XOAUTH2 " + sasl.toBase64() + "\r\n");
  sasl.fill('\0');
  // A server that refuses the token first sends a continuation carrying the
  // error; an empty answer makes it send its tagged refusal now instead of
  // leaving us to time out.
  bool answered = false;
  const IMAPReply r = command(tag, QStringLiteral("AUTHENTICATE XOAUTH2 ***"), true, std::nullopt,
                              [&](const QByteArray &) {
                                if (answered) return;
                                answered = true;
                                conn().sendBytes("\r\n");
                              });
  if (r.status != QLatin1String("OK")) {
    logRefusal(QStringLiteral("AUTHENTICATE XOAUTH2 ***"), r);
    throw MailNetError::auth(signInErrorText(r.text));
  }
  return takeCapabilities(r);
}

QString IMAPClient::withoutCredential(QString text) const {
  // Longest first, so a form that holds another is replaced whole.
  QStringList forms = credentialForms_;
  std::sort(forms.begin(), forms.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
  for (const QString &f : forms)
    if (!f.isEmpty()) text.replace(f, QStringLiteral("***"));
  return text;
}

QString IMAPClient::signInErrorText(const QString &serverText) const {
  const QString &user = account_.username;
  const qsizetype at = user.lastIndexOf('@');
  const QString domain = (at < 0 ? user : user.mid(at + 1)).toLower();
  static const QStringList consumer = {"gmail.com", "googlemail.com", "yahoo.com", "icloud.com",
                                       "me.com",    "mac.com",        "aol.com",   "proton.me",
                                       "protonmail.com", "zoho.com",  "gmx.com",   "yandex.com"};
  if (account_.auth == IMAPAccount::Auth::oauthMicrosoft) {
    if (consumer.contains(domain)) {
      const QString p = domain.startsWith(QLatin1String("gmail")) || domain.startsWith(QLatin1String("googlemail"))
                            ? QStringLiteral("Gmail")
                            : QStringLiteral("its own provider");
      return QStringLiteral("Microsoft signed you in, but ") + user +
             QStringLiteral(" has no Outlook mailbox — it’s a ") + domain +
             QStringLiteral(" address used as a Microsoft login. Add it with ") + p +
             QStringLiteral(" instead, or sign in with your @outlook.com or @hotmail.com address.");
    }
    return QStringLiteral("Outlook didn’t accept the sign-in for ") + user +
           QStringLiteral(". Make sure this address has an Outlook mailbox, then choose Sign In Again. (") +
           serverText + ')';
  }
  return QStringLiteral("Google didn’t accept the sign-in for ") + user + QStringLiteral(". Choose Sign In Again. (") +
         serverText + ')';
}

QString IMAPClient::passwordErrorText(const QString &serverText) const {
  const QString lower = serverText.toLower();
  if (account_.isGmail() || lower.contains(QLatin1String("application-specific")) ||
      lower.contains(QLatin1String("app password")))
    return QStringLiteral("Gmail refused the password. Use an app password "
                          "(https://myaccount.google.com/apppasswords), not your normal Google password.");
  const struct {
    const char *raw, *name;
  } providers[] = {{"icloud", "iCloud"}, {"yahoo", "Yahoo"}, {"aol", "AOL"}};
  for (const auto &p : providers)
    if (account_.provider == QLatin1String(p.raw))
      return QString::fromLatin1(p.name) + QStringLiteral(" refused the password. Use an app-specific password from your ") +
             QString::fromLatin1(p.name) + QStringLiteral(" account settings.");
  return QStringLiteral("The server refused the user name or password. (") + serverText + ')';
}

void IMAPClient::disconnect() {
  if (conn_) {
    conn_->close();
    std::lock_guard g(connLock_);
    conn_.reset();
  }
  reader_.reset();
  selected_.reset();
  isIdle_ = false;
  utf8Accepted_ = false;
  credentialForms_.clear();
}

void IMAPClient::logout() {
  if (conn_) {
    try {
      run(IMAPCommand("LOGOUT"), true);
    } catch (const std::exception &) {
    }
  }
  disconnect();
}

void IMAPClient::cancel() {
  {
    std::lock_guard lock(cancelLock_);
    cancel_ = true;
  }
  cancelWake_.notify_all();
}

void IMAPClient::abort() {
  {
    std::lock_guard g(connLock_);
    aborted_ = true;
    if (conn_) conn_->abort();
  }
  cancel();
}

void IMAPClient::resetCancellation() {
  std::lock_guard lock(cancelLock_);
  cancel_ = false;
}

} // namespace quirn
