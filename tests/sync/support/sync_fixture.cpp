/*
 * Supports the sync tests from both ends: a host that records what an account reports, and a real
 * mail server for the account to talk to. DovecotAccount turns each MailSpec into raw mail and
 * hands it, through a JSON file, to a Python IMAP client, so mail reaches the server without the
 * session code under test. SyncRig gives an AccountSync a fresh store, the recording host and a
 * log sink. Recordings and log lines each sit behind a mutex, so a test can read them while
 * synchronisation is running on other threads.
 */
#include "support/sync_fixture.h"

#include "peers/dovecot_server.h"
#include "store/mail_store.h"
#include "support/test_env.h"
#include "sync/imap_client_session.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <QUuid>

#include <chrono>
#include <thread>

namespace quirn::test {

// ---- RecordingHost --------------------------------------------------------

QString RecordingHost::credential(const Account &) {
  std::lock_guard g(mutex_);
  ++credentialCalls_;
  return password_;
}

void RecordingHost::scheduleChange() {
  {
    // The inner scope releases the mutex before onChange runs. std::mutex is not recursive, so a
    // callback that reads changes() or states() would otherwise deadlock; here it sees the change
    // already counted.
    std::lock_guard g(mutex_);
    ++changes_;
  }
  if (onChange) onChange();
}

void RecordingHost::updateSyncState(const QString &, const AccountSyncState &state) {
  std::lock_guard g(mutex_);
  states_ << state;
}

void RecordingHost::presentNewMail(const QList<MailMessage> &messages) {
  std::lock_guard g(mutex_);
  // Appends the elements, not the list: calls with two messages and then one leave three entries,
  // and which call brought which is not kept.
  presented_ << messages;
}

void RecordingHost::setPassword(const QString &p) {
  std::lock_guard g(mutex_);
  password_ = p;
}

int RecordingHost::credentialCalls() const {
  std::lock_guard g(mutex_);
  return credentialCalls_;
}

int RecordingHost::changes() const {
  std::lock_guard g(mutex_);
  return changes_;
}

QList<AccountSyncState> RecordingHost::states() const {
  std::lock_guard g(mutex_);
  return states_;
}

QList<MailMessage> RecordingHost::presented() const {
  std::lock_guard g(mutex_);
  return presented_;
}

bool RecordingHost::waitUntil(const std::function<bool()> &pred, int seconds) const {
  // Polls without holding mutex_, so pred may use the locking accessors above. The steady clock
  // keeps the limit independent of wall-clock changes.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A last look after the deadline catches a condition that became true during the final sleep,
  // and gives pred one evaluation even when seconds is 0.
  return pred();
}

// ---- Mail -------------------------------------------------------------------

QByteArray buildMail(const MailSpec &s) {
  QString out;
  out += "From: " + s.from + "\r\n";
  out += "To: " + s.to + "\r\n";
  if (!s.cc.isEmpty()) out += "Cc: " + s.cc + "\r\n";
  out += "Subject: " + s.subject + "\r\n";
  out += "Date: " + s.date.toUTC().toString(Qt::RFC2822Date) + "\r\n";
  // A generated ID makes every build of the same spec differ, so set messageID when a test
  // compares raw bytes or threads replies.
  const QString id = s.messageID.isEmpty()
                         ? "<" + QUuid::createUuid().toString(QUuid::WithoutBraces) + "@example.net>"
                         : s.messageID;
  out += "Message-ID: " + id + "\r\n";
  if (!s.references.isEmpty()) out += "References: " + s.references + "\r\n";
  // Lines go in verbatim: an entry must carry no line ending of its own, and an empty one would
  // end the header block early.
  for (const QString &h : s.headers) out += h + "\r\n";
  out += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
  QString body = s.body;
  // Folding CRLF to LF first lets a body use either ending. Without that step "a\r\nb" would
  // become "a\r\r\nb".
  body.replace("\r\n", "\n").replace("\n", "\r\n");
  out += body;
  return out.toUtf8();
}

// ---- DovecotAccount -----------------------------------------------------------

DovecotAccount::DovecotAccount(bool trimmed)
    : server_(std::make_unique<DovecotServer>(DovecotServer::Options{trimmed})) {
  // A server that did not start does not throw here; callers find out through isRunning() and
  // error().
  if (server_->isRunning()) server_->addUser("alice", "secret");
  dir_ = freshDir("peer-" + QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// Defined here because the header only forward-declares DovecotServer, and unique_ptr needs the
// complete type to delete it.
DovecotAccount::~DovecotAccount() = default;

bool DovecotAccount::isRunning() const { return server_->isRunning(); }
QString DovecotAccount::error() const { return server_->error(); }

Account DovecotAccount::account() const {
  Account a;
  a.id = "acct1";
  a.email = "alice@example.org";
  a.displayName = "Alice";
  a.provider = ProviderKind::other;
  a.imap = {server_->host(), int(server_->imapsPort()), ConnectionSecurity::tls};
  a.smtp = {server_->host(), 25, ConnectionSecurity::startTLS};
  a.username = "alice";
  return a;
}

Account DovecotAccount::plainAccount(quint16 port) const {
  Account a = account();
  a.imap = {server_->host(), int(port), ConnectionSecurity::none};
  return a;
}

IMAPSessionFactory DovecotAccount::sessions(std::optional<double> timeout) const {
  IMAPClientOptions o;
  o.extraCaCertificates = server_->caCertificates();
  o.timeoutSeconds = timeout;
  return imapClientSessions(o);
}

bool DovecotAccount::append(const QList<MailSpec> &mails) {
  QJsonArray items;
  for (const MailSpec &m : mails) {
    QJsonObject o;
    o["folder"] = m.folder;
    // A JSON string holds text, not bytes, which works because buildMail returns valid UTF-8.
    o["raw"] = QString::fromUtf8(buildMail(m));
    o["flags"] = QJsonArray::fromStringList(m.flags);
    // Whole seconds only; milliseconds in the spec's date are dropped.
    o["date"] = double(m.date.toSecsSinceEpoch());
    items.append(o);
  }
  const QString file = dir_ + "/append-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".json";
  QFile f(file);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(QJsonDocument(items).toJson());
  // Closing flushes the buffered data, so the separate peer process reads a complete file.
  f.close();
  bool ok = false;
  peer({"append", file}, &ok);
  return ok;
}

QStringList DovecotAccount::peer(const QStringList &args, bool *ok) {
  QProcess p;
  p.start(kPython, QStringList{sourceDir() + "/tests/sync/imap_peer.py", QString::number(server_->imapPort()),
                               "alice", "secret"} +
                       args);
  // The checks short-circuit in order: ten seconds to start, two minutes to finish, then a normal
  // exit with code 0. A timeout therefore counts as a failure.
  bool good = p.waitForStarted(10000) && p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit &&
              p.exitCode() == 0;
  if (!good)
    qWarning("imap peer %s: %s\n%s", qPrintable(args.join(' ')), p.readAllStandardError().constData(),
             qPrintable(server_->log().right(3000)));
  if (ok) *ok = good;
  // Whatever was printed is returned even after a failure, so an empty or short list means nothing
  // unless ok is checked.
  return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// ---- SyncRig ---------------------------------------------------------------------

SyncRig::SyncRig(const Account &account, IMAPSessionFactory sessions, SyncClock *clock,
                 AttachmentTextExtractor attachmentText) {
  dir = freshDir("rig-" + QUuid::createUuid().toString(QUuid::WithoutBraces));
  store = std::make_unique<MailStore>(dir + "/mail.sqlite");
  AccountSync::Environment env;
  env.host = &host;
  env.store = store.get();
  env.clock = clock;
  env.sessions = std::move(sessions);
  env.bodiesDirectory = dir + "/Bodies";
  env.attachmentText = std::move(attachmentText);
  // The sink captures this, so the rig must stay at its address and its log members must outlive
  // the AccountSync.
  env.log = [this](const QString &line) {
    std::lock_guard g(logMutex_);
    logs_ << line;
  };
  sync = std::make_unique<AccountSync>(account, std::move(env));
}

// The sync goes first by hand: logMutex_ and logs_ are declared after it, so default member order
// would destroy them while its threads could still log.
SyncRig::~SyncRig() { sync.reset(); }

QStringList SyncRig::logs() const {
  std::lock_guard g(logMutex_);
  return logs_;
}

qint64 SyncRig::count(const QString &sql, const QList<QString> &args) {
  QList<MailStore::Value> values;
  for (const QString &a : args) values << a;
  const QList<qint64> r = store->queryInt64s(sql, values);
  // No row gives -1, which keeps it apart from a real count of 0.
  return r.isEmpty() ? -1 : r.first();
}

QString SyncRig::text(const QString &sql, const QList<QString> &args) {
  QList<MailStore::Value> values;
  for (const QString &a : args) values << a;
  QString out;
  store->queryRows(sql, values, [&](const MailStore::Row &r) {
    // Keeps the first non-empty value: rows "" and "x" give "x". No row, NULL and empty text all
    // come back as an empty string.
    if (out.isEmpty()) out = r.stringAt(0).value_or(QString());
  });
  return out;
}

Account scriptedAccount(const QString &host, quint16 port, const QString &id, const QString &email,
                        ProviderKind provider) {
  Account a;
  a.id = id;
  a.email = email;
  a.provider = provider;
  a.username = email.section('@', 0, 0);
  a.imap = {host, int(port), ConnectionSecurity::none};
  return a;
}

} // namespace quirn::test
