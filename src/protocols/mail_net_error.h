#pragma once

#include <QString>

#include <exception>
#include <string>

namespace quirn {

// A failure of a mail server connection, carrying the text shown to the user.
// `auth` marks a refused sign-in: callers wait longer before retrying and ask
// the user to sign in again. `keychain` means the secret could not be looked
// up at all (the desktop keyring is locked or not running): no sign-in was
// tried, and the account is retried once the keyring is back.
class MailNetError : public std::exception {
public:
  enum class Kind { server, auth, protocolError, closed, timeout, keychain };

  static MailNetError server(const QString &text) { return {Kind::server, text}; }
  static MailNetError auth(const QString &text) { return {Kind::auth, text}; }
  static MailNetError protocolError(const QString &text) { return {Kind::protocolError, text}; }
  static MailNetError closed() { return {Kind::closed, {}}; }
  static MailNetError timeout() { return {Kind::timeout, {}}; }
  static MailNetError keychainUnavailable() { return {Kind::keychain, {}}; }

  Kind kind() const { return kind_; }
  const QString &payload() const { return payload_; }
  QString errorDescription() const;
  const char *what() const noexcept override { return what_.c_str(); }

  bool operator==(const MailNetError &o) const { return kind_ == o.kind_ && payload_ == o.payload_; }

private:
  MailNetError(Kind kind, const QString &payload);
  Kind kind_;
  QString payload_;
  std::string what_;
};

// The user text of a failure: a mail error's description, else the
// exception's own text, else `unknown`. Empty when there was no failure.
QString describe(const std::exception_ptr &error, const QString &unknown = QStringLiteral("Unknown error"));

// Thrown when the caller asked a waiting operation (IDLE, its poll sleep) to stop.
class MailCancelled : public std::exception {
public:
  const char *what() const noexcept override { return "cancelled"; }
};

} // namespace quirn
