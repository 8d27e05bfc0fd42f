#pragma once

#include "model/account.h"
#include "model/mail_records.h"
#include "sync/account_sync.h"
#include "sync/sync_host.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

namespace quirn {
class MailStore;
}

namespace quirn::test {

class DovecotServer;

// The application side of an account's synchronisation, recorded.
class RecordingHost final : public SyncHost {
public:
  QString credential(const Account &account) override;
  void scheduleChange() override;
  void updateSyncState(const QString &accountID, const AccountSyncState &state) override;
  void presentNewMail(const QList<MailMessage> &messages) override;

  // Called after each change is counted, on the thread that reported it
  // (set before the account starts working).
  std::function<void()> onChange;

  void setPassword(const QString &p);
  int credentialCalls() const;
  int changes() const;
  QList<AccountSyncState> states() const;
  QList<MailMessage> presented() const;
  // Waits (with a generous limit, as a guard against a hang) until pred holds.
  bool waitUntil(const std::function<bool()> &pred, int seconds = 60) const;

private:
  mutable std::mutex mutex_;
  QString password_ = QStringLiteral("secret");
  int credentialCalls_ = 0;
  int changes_ = 0;
  QList<AccountSyncState> states_;
  QList<MailMessage> presented_;
};

// One message to put on a server.
struct MailSpec {
  QString folder = QStringLiteral("INBOX");
  QString from = QStringLiteral("Bob Example <bob@example.net>");
  QString to = QStringLiteral("alice@example.org");
  QString cc;
  QString subject = QStringLiteral("Hello");
  QDateTime date = QDateTime::currentDateTimeUtc();
  QStringList headers;  // extra "Name: value" lines
  QStringList flags;
  QString body = QStringLiteral("Hi Alice,\nsee you soon.\n");
  QString messageID;    // generated when empty
  QString references;
};
QByteArray buildMail(const MailSpec &spec);

// A real Dovecot with the user alice, reached by the code under test over
// TLS with the test CA, and by an independent imaplib client.
class DovecotAccount {
public:
  explicit DovecotAccount(bool trimmedCapabilities = false);
  ~DovecotAccount();

  bool isRunning() const;
  QString error() const;
  DovecotServer &server() { return *server_; }

  Account account() const;
  // Plain IMAP on loopback (for proxies placed in front of the server).
  Account plainAccount(quint16 port) const;
  IMAPSessionFactory sessions(std::optional<double> timeout = std::nullopt) const;

  bool append(const QList<MailSpec> &mails);
  // Runs the imaplib peer; its output lines.
  QStringList peer(const QStringList &args, bool *ok = nullptr);

private:
  std::unique_ptr<DovecotServer> server_;
  QString dir_;
};

// A plain-IMAP account on a scripted server of tests/peers.
Account scriptedAccount(const QString &host, quint16 port, const QString &id, const QString &email,
                        ProviderKind provider = ProviderKind::other);

// An AccountSync over a fresh store and cache folder, with a recording host.
struct SyncRig {
  explicit SyncRig(const Account &account, IMAPSessionFactory sessions, SyncClock *clock = nullptr,
                   AttachmentTextExtractor attachmentText = {});
  ~SyncRig();

  QString dir;
  std::unique_ptr<MailStore> store;
  RecordingHost host;
  QStringList logs() const;
  std::unique_ptr<AccountSync> sync;

  // One value of a query.
  qint64 count(const QString &sql, const QList<QString> &args = {});
  QString text(const QString &sql, const QList<QString> &args = {});

private:
  mutable std::mutex logMutex_;
  QStringList logs_;
};

} // namespace quirn::test
