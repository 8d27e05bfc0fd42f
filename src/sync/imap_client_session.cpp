#include "sync/imap_client_session.h"

#include "protocols/imap_account.h"
#include "protocols/imap_client.h"
#include "model/app_folder.h"

#include <QSet>

namespace quirn {

namespace {

constexpr qint64 kHighestUID = 4294967295;  // a UID is a 32-bit number above 0

// A server's answer may name UIDs nobody asked for, or numbers that are no
// UID at all; storing them would put rows outside the window that no later
// pass cleans, and a negative one would break every later UID set.
QList<qint64> validUIDs(const QList<qint64> &uids, const char *command) {
  QList<qint64> out;
  out.reserve(uids.size());
  int skipped = 0;
  for (qint64 uid : uids) {
    if (uid >= 1 && uid <= kHighestUID)
      out << uid;
    else
      ++skipped;
  }
  if (skipped > 0) log(QStringLiteral("imap: %1 answered %2 numbers that are no UID; skipped").arg(command).arg(skipped));
  return out;
}

QList<IMAPFetched> askedFor(QList<IMAPFetched> list, const QList<qint64> &asked, const char *command) {
  const QSet<qint64> wanted(asked.begin(), asked.end());
  QList<IMAPFetched> out;
  out.reserve(list.size());
  int skipped = 0;
  for (IMAPFetched &f : list) {
    if (!wanted.contains(f.uid)) {
      ++skipped;
      continue;
    }
    // No sync fetch asks for a body: one a server sends anyway is not
    // carried through the header stages.
    f.body.reset();
    out << std::move(f);
  }
  if (skipped > 0) log(QStringLiteral("imap: %1 answered %2 messages not asked for; skipped").arg(command).arg(skipped));
  return out;
}

class ImapClientSession final : public ImapSession {
public:
  ImapClientSession(IMAPAccount account, std::optional<double> timeout) : m_client(std::move(account)) {
    if (timeout) {
      m_client.connectionTimeout = *timeout;
      m_client.fetchHeadersTimeout = *timeout;
      m_client.fetchFlagsTimeout = *timeout;
      m_client.fetchBodyTimeout = *timeout;
      m_client.searchLiteralTimeout = *timeout;
    }
  }

  bool isConnected() const override { return m_client.isConnected(); }
  void connect(const QString &secret) override { m_client.connect(secret); }
  void disconnect() override { m_client.disconnect(); }
  void abort() override { m_client.abort(); }
  bool hasCapability(const QString &name) const override {
    return m_client.capabilities().contains(name.toUpper());
  }
  QList<IMAPListItem> list() override { return m_client.list(); }
  IMAPSelectResult select(const QString &path, bool readOnly) override { return m_client.select(path, readOnly); }
  std::optional<QString> selected() const override { return m_client.selected(); }
  QList<qint64> uidSearch(const QString &criteria) override {
    return validUIDs(m_client.uidSearch(criteria), "UID SEARCH");
  }
  QList<qint64> searchServer(const QString &query, bool gmail) override {
    return validUIDs(m_client.searchServer(query, gmail), "UID SEARCH");
  }
  QList<IMAPFetched> fetchFlags(const QList<qint64> &uids) override {
    if (uids.isEmpty()) return {};
    return askedFor(m_client.fetchFlags(IMAPClient::uidSetString(uids)), uids, "UID FETCH");
  }
  QList<IMAPFetched> fetchHeaders(const QList<qint64> &uids) override {
    if (uids.isEmpty()) return {};
    return askedFor(m_client.fetchHeaders(uids), uids, "UID FETCH");
  }
  std::optional<QByteArray> fetchBody(qint64 uid) override { return m_client.fetchBody(uid); }
  void storeFlags(const QList<qint64> &uids, bool add, const QStringList &flags) override {
    m_client.storeFlags(uids, add, flags);
  }
  void storeGmailLabels(const QList<qint64> &uids, bool add, const QStringList &labels) override {
    m_client.storeGmailLabels(uids, add, labels);
  }
  QMap<qint64, qint64> move(const QList<qint64> &uids, const QString &destination) override {
    return m_client.move(uids, destination);
  }
  void expunge(const QList<qint64> &uids) override { m_client.expunge(uids); }
  void append(const QString &path, const QByteArray &raw, const QStringList &flags) override {
    m_client.append(path, raw, flags);
  }
  void createMailbox(const QString &name) override { m_client.createMailbox(name); }
  bool idle(double seconds) override { return m_client.idle(seconds); }
  void noop() override { m_client.noop(); }
  QString decodeMailboxName(const QString &name) const override { return IMAPClient::decodeMailboxName(name); }

private:
  IMAPClient m_client;
};

} // namespace

ImapSessionFactory imapClientSessions(const ImapClientOptions &options) {
  return [options](const Account &account) -> std::unique_ptr<ImapSession> {
    return std::make_unique<ImapClientSession>(imapAccountFor(account, options.extraCaCertificates),
                                               options.timeoutSeconds);
  };
}

std::unique_ptr<ImapSession> makeImapClientSession(const Account &account) {
  return imapClientSessions()(account);
}

} // namespace quirn
