#pragma once
// One mail account with its servers and sign-in kind, and the account list
// file accounts.json that the application writes and the MCP server reads.
// The file never holds passwords or tokens: those live in the keychain.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace quirn {

enum class AuthKind { password, oauthMicrosoft, oauthGoogle };
enum class ProviderKind { gmail, outlook, icloud, yahoo, aol, fastmail, zoho, other };
enum class ConnectionSecurity { tls, startTLS, none };

QString toRaw(AuthKind v);
QString toRaw(ProviderKind v);
QString toRaw(ConnectionSecurity v);
std::optional<AuthKind> authKindFromRaw(const QString &raw);
std::optional<ProviderKind> providerKindFromRaw(const QString &raw);
std::optional<ConnectionSecurity> connectionSecurityFromRaw(const QString &raw);
const QList<ProviderKind> &allProviderKinds();              // declared order
// The name shown for a provider: "Gmail", "Outlook", ..., "Other IMAP".
QString providerDisplayName(ProviderKind provider);
const QList<ConnectionSecurity> &allConnectionSecurities();  // declared order

struct ServerConfig {
  QString host;
  int port = 0;
  ConnectionSecurity security = ConnectionSecurity::tls;

  QJsonObject toJson() const;
  static std::optional<ServerConfig> fromJson(const QJsonValue &v);
  bool operator==(const ServerConfig &) const = default;
};

struct Alias {
  QUuid id;
  QString name;
  QString email;
  std::optional<QString> signatureHTML;

  QUuid identity() const { return id; }
  QJsonObject toJson() const;
  static std::optional<Alias> fromJson(const QJsonValue &v);
  bool operator==(const Alias &) const = default;
};

struct Account {
  QString id;
  QString email;
  QString displayName;
  ProviderKind provider = ProviderKind::other;
  ServerConfig imap;
  ServerConfig smtp;
  QString username;
  AuthKind auth = AuthKind::password;
  QList<Alias> aliases;
  QString signatureHTML;
  std::optional<QString> replySignatureHTML;
  QString colorHex;
  bool enabled = true;
  std::optional<QString> nickname;

  QString identity() const { return id; }
  // Gmail by provider, or an IMAP host containing "gmail.com" (case-sensitive).
  bool isGmail() const;
  // The account's address and its aliases' addresses, lower-cased, own first.
  QStringList allAddresses() const;

  QJsonObject toJson() const;
  static std::optional<Account> fromJson(const QJsonValue &v);
  bool operator==(const Account &) const = default;
};

size_t qHash(const ServerConfig &s, size_t seed = 0);
size_t qHash(const Alias &a, size_t seed = 0);
size_t qHash(const Account &a, size_t seed = 0);

namespace AccountFile {

// accounts.json inside the application folder.
QString path();

// Compact JSON array of account objects.
QByteArray encode(const QList<Account> &accounts);
// nullopt when the bytes are not a JSON array of valid account objects.
std::optional<QList<Account>> decode(const QByteArray &bytes);

// Writes the whole list atomically and leaves the file at mode 0600. Failures
// are ignored (the caller's list is unchanged either way).
void save(const QList<Account> &accounts);
// Same, to a given file (tests, tools).
bool saveTo(const QString &file, const QList<Account> &accounts);

// Reads accounts.json; nullopt when it is missing or does not read.
std::optional<QList<Account>> load();
std::optional<QList<Account>> loadFrom(const QString &file);

}  // namespace AccountFile

}  // namespace quirn
