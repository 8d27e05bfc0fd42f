/*
 * Backs the IMAPSession interface with an IMAPClient that each session owns. Most calls go
 * straight to the client; search, flag and header answers first pass through validUIDs or
 * askedFor, so callers only see UIDs in range or UIDs they asked for. The factory functions at the
 * end turn an Account and the client options into such a session.
 */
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
    // 0, -3 and 4294967296 are dropped, while 1 and 4294967295 stay. The order of the answer and
    // any duplicates are kept.
    if (uid >= 1 && uid <= kHighestUID)
      out << uid;
    else
      ++skipped;
  }
  if (skipped > 0) log(QStringLiteral("imap: %1 answered %2 numbers that are no UID; skipped").arg(command).arg(skipped));
  return out;
}

// Keeps the fetched messages whose UID is in the asked list, in the server's order. Asked for 5
// and 7 and answered with 5, 6 and 7, it returns 5 and 7 and counts one skipped. A UID that was
// asked for but not answered is simply absent from the result.
QList<IMAPFetched> askedFor(QList<IMAPFetched> list, const QList<qint64> &asked, const char *command) {
  const QSet<qint64> wanted(asked.begin(), asked.end());
  QList<IMAPFetched> out;
  out.reserve(list.size());
  int skipped = 0;
  // The reference is not const because the entry is changed and then moved out; the list is this
  // function's own copy.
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
  // One line with the count for the whole answer, so a server that sends many strays does not
  // flood the log.
  if (skipped > 0) log(QStringLiteral("imap: %1 answered %2 messages not asked for; skipped").arg(command).arg(skipped));
  return out;
}

class IMAPClientSession final : public IMAPSession {
public:
  // One value covers connecting, the fetches and the search literal. Without it the client keeps
  // its own time-outs.
  IMAPClientSession(IMAPAccount account, std::optional<double> timeout) : client_(std::move(account)) {
    if (timeout) {
      client_.connectionTimeout = *timeout;
      client_.fetchHeadersTimeout = *timeout;
      client_.fetchFlagsTimeout = *timeout;
      client_.fetchBodyTimeout = *timeout;
      client_.searchLiteralTimeout = *timeout;
    }
  }

  bool isConnected() const override { return client_.isConnected(); }
  void connect(const QString &secret) override { client_.connect(secret); }
  void disconnect() override { client_.disconnect(); }
  void abort() override { client_.abort(); }
  bool hasCapability(const QString &name) const override {
    // Only the asked name is upper-cased, so a match relies on the client holding its capabilities
    // in upper case.
    return client_.capabilities().contains(name.toUpper());
  }
  QList<IMAPListItem> list() override { return client_.list(); }
  IMAPSelectResult select(const QString &path, bool readOnly) override { return client_.select(path, readOnly); }
  std::optional<QString> selected() const override { return client_.selected(); }
  QList<qint64> uidSearch(const QString &criteria) override {
    return validUIDs(client_.uidSearch(criteria), "UID SEARCH");
  }
  QList<qint64> searchServer(const QString &query, bool gmail) override {
    return validUIDs(client_.searchServer(query, gmail), "UID SEARCH");
  }
  QList<IMAPFetched> fetchFlags(const QList<qint64> &uids) override {
    // An IMAP UID set cannot be empty, so an empty list is answered here without sending a
    // command.
    if (uids.isEmpty()) return {};
    return askedFor(client_.fetchFlags(IMAPClient::uidSetString(uids)), uids, "UID FETCH");
  }
  QList<IMAPFetched> fetchHeaders(const QList<qint64> &uids) override {
    if (uids.isEmpty()) return {};
    return askedFor(client_.fetchHeaders(uids), uids, "UID FETCH");
  }
  void fetchHeaderChunks(const QList<QList<qint64>> &chunks,
                         const std::function<void(QList<IMAPFetched>)> &each) override {
    // Each answer is checked against its own chunk, found by index: a UID that belongs to chunk 1
    // is dropped when it arrives with chunk 0. The lambda holds chunks and each by reference, so
    // it must not be called after this method returns.
    client_.fetchHeaderChunks(chunks, [&](qsizetype i, QList<IMAPFetched> fetched) {
      each(askedFor(std::move(fetched), chunks[i], "UID FETCH"));
    });
  }
  std::optional<QByteArray> fetchBody(qint64 uid) override { return client_.fetchBody(uid); }
  QMap<qint64, QByteArray> fetchBodies(const QList<qint64> &uids) override { return client_.fetchBodies(uids); }
  void storeFlags(const QList<qint64> &uids, bool add, const QStringList &flags) override {
    client_.storeFlags(uids, add, flags);
  }
  void storeGmailLabels(const QList<qint64> &uids, bool add, const QStringList &labels) override {
    client_.storeGmailLabels(uids, add, labels);
  }
  QMap<qint64, qint64> move(const QList<qint64> &uids, const QString &destination) override {
    return client_.move(uids, destination);
  }
  void expunge(const QList<qint64> &uids) override { client_.expunge(uids); }
  void append(const QString &path, const QByteArray &raw, const QStringList &flags) override {
    client_.append(path, raw, flags);
  }
  void createMailbox(const QString &name) override { client_.createMailbox(name); }
  bool idle(double seconds) override { return client_.idle(seconds); }
  void noop() override { client_.noop(); }
  QString decodeMailboxName(const QString &name) const override { return IMAPClient::decodeMailboxName(name); }

private:
  IMAPClient client_;
};

} // namespace

IMAPSessionFactory imapClientSessions(const IMAPClientOptions &options) {
  // The options are captured by value, since the factory may outlive the argument, which is a
  // temporary when the default is used.
  return [options](const Account &account) -> std::unique_ptr<IMAPSession> {
    return std::make_unique<IMAPClientSession>(imapAccountFor(account, options.extraCaCertificates),
                                               options.timeoutSeconds);
  };
}

// Default options mean no extra CA certificates and no time-out override.
std::unique_ptr<IMAPSession> makeIMAPClientSession(const Account &account) {
  return imapClientSessions()(account);
}

} // namespace quirn
