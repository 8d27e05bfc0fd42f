/*
 * Turns accounts into JSON and back and keeps the list in one owner-only file. On the way out save
 * goes through saveTo and encode to Account::toJson, which calls toJson of the servers and
 * aliases; on the way in load goes through loadFrom and decode to the matching fromJson functions.
 * Reading is strict: one bad field makes its fromJson return nullopt, and that passes up until the
 * whole list is refused. Enums travel as the names in the tables at the top, which makes those
 * names part of the file format.
 */
#include "model/account.h"

#include "model/app_folder.h"
#include "model/named_cases.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <cmath>

#include <sys/stat.h>

namespace quirn {

namespace {

using detail::caseOf;
using detail::NamedCase;
using detail::rawOf;

// These strings are stored in accounts.json: after renaming one, files holding the old name no
// longer decode. A new enum value needs a row to be read back.
const NamedCase<AuthKind> kAuth[] = {
    {AuthKind::password, "password"}, {AuthKind::oauthMicrosoft, "oauthMicrosoft"}, {AuthKind::oauthGoogle, "oauthGoogle"}};
// allProviderKinds returns the rows in this order, so keep them in the order of the enum.
const NamedCase<ProviderKind> kProviders[] = {
    {ProviderKind::gmail, "gmail"}, {ProviderKind::outlook, "outlook"}, {ProviderKind::icloud, "icloud"},
    {ProviderKind::yahoo, "yahoo"}, {ProviderKind::aol, "aol"},         {ProviderKind::fastmail, "fastmail"},
    {ProviderKind::zoho, "zoho"},   {ProviderKind::other, "other"}};
const NamedCase<ConnectionSecurity> kSecurity[] = {
    {ConnectionSecurity::tls, "tls"}, {ConnectionSecurity::startTLS, "startTLS"}, {ConnectionSecurity::none, "none"}};

// Reading helpers: each sets *ok to false on a missing key or a wrong type.
QString text(const QJsonObject &o, const char *key, bool *ok) {
  // A missing key gives an undefined value, which fails the string test just as a number does.
  // Reading goes on with an empty string, so the caller must test ok before using the result. A
  // key that is present with empty text passes.
  const QJsonValue v = o.value(QLatin1String(key));
  if (!v.isString()) *ok = false;
  return v.toString();
}

std::optional<QString> optText(const QJsonObject &o, const char *key, bool *ok) {
  const QJsonValue v = o.value(QLatin1String(key));
  // Absent and null both mean "not set" and leave ok alone; only another type, such as a number,
  // is an error.
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (!v.isString()) *ok = false;
  return v.toString();
}

}  // namespace

QString toRaw(AuthKind v) { return rawOf(kAuth, v); }
QString toRaw(ProviderKind v) { return rawOf(kProviders, v); }
QString toRaw(ConnectionSecurity v) { return rawOf(kSecurity, v); }

QString providerDisplayName(ProviderKind provider) {
  switch (provider) {
  case ProviderKind::gmail: return QStringLiteral("Gmail");
  case ProviderKind::outlook: return QStringLiteral("Outlook");
  case ProviderKind::icloud: return QStringLiteral("iCloud");
  case ProviderKind::yahoo: return QStringLiteral("Yahoo");
  case ProviderKind::aol: return QStringLiteral("AOL");
  case ProviderKind::fastmail: return QStringLiteral("Fastmail");
  case ProviderKind::zoho: return QStringLiteral("Zoho");
  // Leaves the switch for the text below, which also covers a value outside the enum. With no
  // default label, compilers can warn about a new provider that has no case.
  case ProviderKind::other: break;
  }
  return QStringLiteral("Other IMAP");
}
std::optional<AuthKind> authKindFromRaw(const QString &raw) { return caseOf(kAuth, raw); }
std::optional<ProviderKind> providerKindFromRaw(const QString &raw) { return caseOf(kProviders, raw); }
std::optional<ConnectionSecurity> connectionSecurityFromRaw(const QString &raw) { return caseOf(kSecurity, raw); }

const QList<ProviderKind> &allProviderKinds() {
  // Filled from kProviders on the first call, so list and table cannot drift apart. C++ runs this
  // once even when several threads arrive together.
  static const QList<ProviderKind> all = [] {
    QList<ProviderKind> l;
    for (const auto &c : kProviders) l << c.value;
    return l;
  }();
  return all;
}

const QList<ConnectionSecurity> &allConnectionSecurities() {
  static const QList<ConnectionSecurity> all = {ConnectionSecurity::tls, ConnectionSecurity::startTLS,
                                                ConnectionSecurity::none};
  return all;
}

// ---- ServerConfig -------------------------------------------------------------

QJsonObject ServerConfig::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("host"), host);
  o.insert(QStringLiteral("port"), port);
  o.insert(QStringLiteral("security"), toRaw(security));
  return o;
}

std::optional<ServerConfig> ServerConfig::fromJson(const QJsonValue &v) {
  if (!v.isObject()) return std::nullopt;
  const QJsonObject o = v.toObject();
  // One flag collects the failures of the text calls, which lets the fields be read in a row and
  // tested once before returning.
  bool ok = true;
  ServerConfig s;
  s.host = text(o, "host", &ok);
  const QJsonValue port = o.value(QStringLiteral("port"));
  // JSON numbers are doubles, so the value must be whole: 993 passes, while 993.5 and the string
  // "993" are refused.
  if (!port.isDouble() || std::floor(port.toDouble()) != port.toDouble()) return std::nullopt;
  s.port = port.toInt();
  const auto sec = connectionSecurityFromRaw(text(o, "security", &ok));
  if (!ok || !sec) return std::nullopt;
  s.security = *sec;
  return s;
}

// ---- Alias --------------------------------------------------------------------

QJsonObject Alias::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper());
  o.insert(QStringLiteral("name"), name);
  o.insert(QStringLiteral("email"), email);
  if (signatureHTML) o.insert(QStringLiteral("signatureHTML"), *signatureHTML);
  return o;
}

std::optional<Alias> Alias::fromJson(const QJsonValue &v) {
  if (!v.isObject()) return std::nullopt;
  const QJsonObject o = v.toObject();
  bool ok = true;
  Alias a;
  // Text that is no UUID gives a null id, refused below. Braces and letter case do not matter
  // here, though toJson writes capitals without braces.
  a.id = QUuid::fromString(text(o, "id", &ok));
  a.name = text(o, "name", &ok);
  a.email = text(o, "email", &ok);
  a.signatureHTML = optText(o, "signatureHTML", &ok);
  if (!ok || a.id.isNull()) return std::nullopt;
  return a;
}

// ---- Account ------------------------------------------------------------------

bool Account::isGmail() const {
  return provider == ProviderKind::gmail || imap.host.contains(QLatin1String("gmail.com"));
}

QStringList Account::allAddresses() const {
  // toLower also folds letters beyond A to Z, unlike lowerASCII. Duplicates stay: an alias equal
  // to the main address appears twice.
  QStringList out{email.toLower()};
  for (const auto &a : aliases) out << a.email.toLower();
  return out;
}

QJsonObject Account::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("id"), id);
  o.insert(QStringLiteral("email"), email);
  o.insert(QStringLiteral("displayName"), displayName);
  o.insert(QStringLiteral("provider"), toRaw(provider));
  o.insert(QStringLiteral("imap"), imap.toJson());
  o.insert(QStringLiteral("smtp"), smtp.toJson());
  o.insert(QStringLiteral("username"), username);
  o.insert(QStringLiteral("auth"), toRaw(auth));
  // Written even when empty, because fromJson refuses an account that has no aliases array.
  QJsonArray al;
  for (const auto &a : aliases) al.append(a.toJson());
  o.insert(QStringLiteral("aliases"), al);
  o.insert(QStringLiteral("signatureHTML"), signatureHTML);
  // Left out when unset. Empty text that was set is still written, so the two states stay distinct
  // after reading back.
  if (replySignatureHTML) o.insert(QStringLiteral("replySignatureHTML"), *replySignatureHTML);
  o.insert(QStringLiteral("colorHex"), colorHex);
  o.insert(QStringLiteral("enabled"), enabled);
  if (nickname) o.insert(QStringLiteral("nickname"), *nickname);
  return o;
}

// Keys not read here are ignored and so vanish at the next save. A field added later should be
// read with optText or given a fallback, since text would refuse files written before it existed.
std::optional<Account> Account::fromJson(const QJsonValue &v) {
  if (!v.isObject()) return std::nullopt;
  const QJsonObject o = v.toObject();
  bool ok = true;
  Account a;
  a.id = text(o, "id", &ok);
  a.email = text(o, "email", &ok);
  a.displayName = text(o, "displayName", &ok);
  const auto provider = providerKindFromRaw(text(o, "provider", &ok));
  const auto imap = ServerConfig::fromJson(o.value(QStringLiteral("imap")));
  const auto smtp = ServerConfig::fromJson(o.value(QStringLiteral("smtp")));
  a.username = text(o, "username", &ok);
  const auto auth = authKindFromRaw(text(o, "auth", &ok));
  const QJsonValue aliases = o.value(QStringLiteral("aliases"));
  if (!aliases.isArray()) return std::nullopt;
  for (const QJsonValue &e : aliases.toArray()) {
    auto al = Alias::fromJson(e);
    // One bad alias refuses the account, rather than dropping the alias and losing it at the next
    // save.
    if (!al) return std::nullopt;
    a.aliases << *al;
  }
  a.signatureHTML = text(o, "signatureHTML", &ok);
  a.replySignatureHTML = optText(o, "replySignatureHTML", &ok);
  a.colorHex = text(o, "colorHex", &ok);
  const QJsonValue enabled = o.value(QStringLiteral("enabled"));
  if (!enabled.isBool()) return std::nullopt;
  a.enabled = enabled.toBool();
  a.nickname = optText(o, "nickname", &ok);
  // The optionals may be dereferenced only after this test, which also catches unknown enum names
  // and any failure noted in ok.
  if (!ok || !provider || !imap || !smtp || !auth) return std::nullopt;
  a.provider = *provider;
  a.imap = *imap;
  a.smtp = *smtp;
  a.auth = *auth;
  return a;
}

size_t qHash(const ServerConfig &s, size_t seed) { return qHashMulti(seed, s.host, s.port, int(s.security)); }

size_t qHash(const Alias &a, size_t seed) {
  // 7 stands for an unset signature. Text that happens to hash to 7 merely collides, and
  // operator== still tells the two apart.
  return qHashMulti(seed, a.id, a.name, a.email, a.signatureHTML ? ::qHash(*a.signatureHTML) : 7);
}

size_t qHash(const Account &a, size_t seed) {
  size_t h = qHashMulti(seed, a.id, a.email, a.displayName, int(a.provider), qHash(a.imap), qHash(a.smtp),
                        a.username, int(a.auth), a.signatureHTML,
                        a.replySignatureHTML ? ::qHash(*a.replySignatureHTML) : 7, a.colorHex, a.enabled,
                        a.nickname ? ::qHash(*a.nickname) : 7);
  // Each result seeds the next, so the order of the aliases counts, as it does when operator==
  // compares the lists.
  for (const auto &al : a.aliases) h = qHashMulti(h, qHash(al));
  return h;
}

// ---- AccountFile ----------------------------------------------------------------

namespace AccountFile {

// Touches the disk: appSupportDirectory creates or narrows the folder at each call, so save and
// load do so too.
QString path() { return appSupportDirectory() + QStringLiteral("/accounts.json"); }

QByteArray encode(const QList<Account> &accounts) {
  QJsonArray arr;
  for (const auto &a : accounts) arr.append(a.toJson());
  return QJsonDocument(arr).toJson(QJsonDocument::Compact);
}

// All or nothing: with three accounts and a faulty second one the result is nullopt, not two
// accounts. The text "[]" is valid and gives an empty list, which callers must tell apart from
// nullopt.
std::optional<QList<Account>> decode(const QByteArray &bytes) {
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
  if (err.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
  QList<Account> out;
  for (const QJsonValue &e : doc.array()) {
    auto a = Account::fromJson(e);
    if (!a) return std::nullopt;
    out << *a;
  }
  return out;
}

bool saveTo(const QString &file, const QList<Account> &accounts) {
  const QByteArray bytes = encode(accounts);
  QSaveFile out(file);
  // QSaveFile creates its temporary with the umask's mode; tighten it before
  // any byte lands, so the list is never readable by others even briefly.
  if (!out.open(QIODevice::WriteOnly)) return false;
  out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (out.write(bytes) != bytes.size()) {
    // The bytes so far are in the temporary file only, so dropping it leaves the previous list as
    // it was.
    out.cancelWriting();
    return false;
  }
  // Renames the temporary over the target, so a reader finds either the old list or the new one,
  // never a half-written file.
  if (!out.commit()) return false;
  // A false from here comes after the rename: the new list is already in place and only setting
  // its mode failed.
  return ::chmod(QFile::encodeName(file).constData(), 0600) == 0;
}

// Drops the result on purpose; a caller that must know whether the list was written uses saveTo.
void save(const QList<Account> &accounts) { (void)saveTo(path(), accounts); }

// nullopt does not say whether the file was missing or unreadable, so a caller should not take it
// for an empty list and save that over the file.
std::optional<QList<Account>> loadFrom(const QString &file) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
  return decode(in.readAll());
}

std::optional<QList<Account>> load() { return loadFrom(path()); }

}  // namespace AccountFile

}  // namespace quirn
