#pragma once

#include "protocols/imap_command.h"
#include "protocols/imap_response_reader.h"
#include "protocols/imap_value.h"
#include "protocols/mail_connection.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quirn {

// What the IMAP client needs of an account: its incoming server and sign-in.
struct IMAPAccount {
  enum class Auth { password, oauthMicrosoft, oauthGoogle };

  QString host;
  int port = 993;
  MailSecurity security = MailSecurity::tls;
  QString username;
  QString email;
  Auth auth = Auth::password;
  // The account's provider as its raw name ("gmail", "icloud", "other", ...).
  QString provider = QStringLiteral("other");
  // CA certificates to trust for this server in place of the system's
  // (Qt stops looking system roots up once any are added).
  QList<QSslCertificate> extraCaCertificates;

  // Gmail by provider, or by an IMAP host under gmail.com.
  bool isGmail() const { return provider == QLatin1String("gmail") || host.contains(QLatin1String("gmail.com")); }
};

// The tagged reply of a command with the untagged responses before it.
struct IMAPReply {
  QString status;  // upper-cased: "OK", "NO", "BAD", ...
  QString text;
  QList<QList<IMAPValue>> untagged;
};

// One mailbox from LIST; path is the server's name, still modified UTF-7.
struct IMAPListItem {
  QStringList flags;
  std::optional<QString> delimiter;
  QString path;
  bool operator==(const IMAPListItem &) const = default;
};

struct IMAPSelectResult {
  qint64 exists = 0;
  qint64 uidValidity = 0;
  qint64 uidNext = 0;
  qint64 highestModSeq = 0;
  bool operator==(const IMAPSelectResult &) const = default;
};

// One message as a FETCH response describes it.
struct IMAPFetched {
  qint64 uid = 0;
  QStringList flags;
  std::optional<QDateTime> internalDate;
  qint64 size = 0;
  QByteArray header;
  std::optional<QByteArray> body;
  QStringList gmailLabels;
  std::optional<QString> gmailThreadID;
  QString structure;
};

// One IMAP session of one account. Its operations run one at a time, blocking
// with time-outs on the caller's worker thread; every call after connect must
// come from the thread that called connect (the socket lives there). Only
// cancel() and abort() may be called from elsewhere.
class IMAPClient {
public:
  explicit IMAPClient(IMAPAccount account);
  ~IMAPClient();
  IMAPClient(const IMAPClient &) = delete;
  IMAPClient &operator=(const IMAPClient &) = delete;

  // Time-outs in seconds; fields so tests need not wait for real ones.
  double connectionTimeout = 45;
  double fetchHeadersTimeout = 120;
  double fetchFlagsTimeout = 120;
  double fetchBodyTimeout = 180;
  double searchLiteralTimeout = 60;
  // A server without IDLE is polled this often.
  double idlePollSeconds = 120;

  // What one command's reply may take of us. Every response read for the
  // command counts, kept or not, so a server cannot flood it: at most this
  // many responses, and this many bytes, each response charged its own bytes
  // and a fixed cost per parsed value (about what the value takes in memory).
  qsizetype maxReplyResponses = 250000;
  qint64 maxReplyBytes = 256ll << 20;
  // The whole reply must arrive within the command's time-out, counted from
  // the moment we start waiting for it; a server that trickles bytes keeps
  // no read waiting longer. Literals add their size at this rate, so a large
  // message on a slow link still arrives.
  double literalBytesPerSecond = 256 * 1024;

  // The header fields fetched for every new message.
  static const char *const kHeaderFields;

  const IMAPAccount &account() const { return account_; }
  const QSet<QString> &capabilities() const { return capabilities_; }
  const std::optional<QString> &selected() const { return selected_; }
  bool isIdle() const { return isIdle_; }
  int tagCounter() const { return tagCounter_; }
  bool isConnected() const { return conn_ != nullptr; }
  // True once the server confirmed ENABLE UTF8=ACCEPT on this connection.
  bool utf8Accepted() const { return utf8Accepted_; }

  // Session and sign-in.
  void connect(const QString &credential);
  QString signInErrorText(const QString &serverText) const;
  QString passwordErrorText(const QString &serverText) const;
  void disconnect();
  void logout();
  void capability();

  // Reading responses and running commands.
  QByteArray readResponse(std::optional<double> timeout = std::nullopt);
  // Gets each untagged response as it arrives; returns true when it took the
  // response, which then stays out of the reply's untagged list (a FETCH of
  // large messages is handled one response at a time, not gathered first).
  using UntaggedSink = std::function<bool(QList<IMAPValue> &)>;
  IMAPReply command(const QString &tag, const QString &logText, bool tolerant,
                    std::optional<double> timeout = std::nullopt,
                    const std::function<void(const QByteArray &)> &onContinuation = {},
                    const UntaggedSink &onUntagged = {});
  // Sends cmd under the next tag (waiting for the server's go-ahead before
  // each literal) and reads to its tagged reply.
  IMAPReply run(const IMAPCommand &cmd, bool tolerant, std::optional<double> timeout = std::nullopt,
                const QString &logText = {}, const UntaggedSink &onUntagged = {});

  // Mailboxes.
  QList<IMAPListItem> list();
  IMAPSelectResult select(const QString &name, bool readOnly);
  void createMailbox(const QString &name);
  static QString uidSetString(QList<qint64> uids);
  static QString decodeMailboxName(const QString &name);

  // Search and fetch.
  QList<qint64> uidSearch(const QString &criteria);
  QList<qint64> searchServer(const QString &query, bool gmail);
  QList<IMAPFetched> fetchHeaders(const QList<qint64> &uids);
  // fetchHeaders for each chunk in turn, the next chunk's command sent before
  // the answer to the one before is read, so that the server prepares it
  // while that answer is parsed. `each` gets a chunk's index and its records
  // as soon as its command completed, in order. A response goes to the chunk
  // that asked for its UID (the first chunk still open when none did). On a
  // failure with a command still unanswered the connection is closed: its
  // answer would be read as the next command's.
  void fetchHeaderChunks(const QList<QList<qint64>> &chunks,
                         const std::function<void(qsizetype, QList<IMAPFetched>)> &each);
  QList<IMAPFetched> fetchFlags(const QString &set);
  std::optional<QByteArray> fetchBody(qint64 uid);
  // The raw messages of `uids` in one command, by UID; a UID the server does
  // not answer for is missing. Responses for other messages are dropped.
  QMap<qint64, QByteArray> fetchBodies(const QList<qint64> &uids);
  static QList<IMAPFetched> parseFetched(const QList<QList<IMAPValue>> &untagged);
  // True for an untagged "n FETCH (...)" response.
  static bool isFetchResponse(const QList<IMAPValue> &resp);
  // The record of one FETCH response; nothing for another response or one
  // without a UID.
  static std::optional<IMAPFetched> parseFetchResponse(const QList<IMAPValue> &resp);
  static std::optional<QDateTime> parseInternalDate(const QString &text);

  // Changes and push.
  void storeFlags(const QList<qint64> &uids, bool add, const QStringList &flags);
  void storeGmailLabels(const QList<qint64> &uids, bool add, const QStringList &labels);
  QMap<qint64, qint64> move(const QList<qint64> &uids, const QString &mailbox);
  void expunge(const QList<qint64> &uids);
  void append(const QString &mailbox, const QByteArray &message, const QStringList &flags);
  bool idle(double seconds);
  void noop();
  static QMap<qint64, qint64> parseCopyUID(const QString &text, const QList<QList<IMAPValue>> &untagged);
  static QList<qint64> expandUIDSet(const QString &set);

  // Ends a running IDLE wait (or its poll sleep) with MailCancelled; the
  // request stays until the next connect or resetCancellation().
  void cancel();
  void resetCancellation();
  // Ends the session for good: whatever blocks on the owner's thread (a read
  // on a silent server, a write, IDLE or its poll sleep) fails at once, with
  // MailNetError::closed or MailCancelled, and so does every later connect.
  void abort();

private:
  // What the reply being read has taken so far, and when it must be whole.
  struct ReplyAccount {
    std::chrono::steady_clock::time_point deadline;
    qsizetype responses = 0;
    qint64 bytes = 0;
  };
  // While one is alive, the responses read answer one command: together they
  // must arrive before its deadline and stay within the reply caps. An outer
  // scope's account comes back when an inner one ends.
  class ReplyScope {
  public:
    ReplyScope(IMAPClient &client, std::optional<double> timeout);
    ~ReplyScope();
    ReplyScope(const ReplyScope &) = delete;
    ReplyScope &operator=(const ReplyScope &) = delete;

  private:
    IMAPClient &client_;
    std::optional<ReplyAccount> outer_;
  };
  // Adds cost to the current reply's bytes; throws protocolError past the cap.
  void charge(qint64 cost);
  void chargeValues(const QList<IMAPValue> &values);

  // One response as the reader frames it, large literals kept apart.
  IMAPResponseReader::Parts readParts(std::optional<double> timeout);
  // The values of an untagged response ("* " first), charged to the reply.
  QList<IMAPValue> parseUntagged(IMAPResponseReader::Parts &&resp);

  QString nextTag();
  MailConnection &conn();
  // True when the server's reply named the signed-in capabilities.
  bool signIn(const QString &credential);
  // Takes the capabilities an untagged CAPABILITY or a "[CAPABILITY ...]"
  // response code of the reply names; false when it names none.
  bool takeCapabilities(const IMAPReply &reply);
  // The UID FETCH of these messages' headers.
  IMAPCommand headerFetch(const QList<qint64> &uids) const;
  void sendPieces(const QString &tag, const IMAPCommand &cmd, const QString &logText, bool tolerant,
                  std::optional<IMAPReply> &early);
  IMAPReply replyFrom(const QByteArray &rest, QList<QList<IMAPValue>> untagged) const;
  void refuse(const IMAPReply &reply, const QString &logText) const;
  bool cancelled() const { return cancel_.load(); }
  // text with every form of the credential this session sent replaced by
  // "***": a server that echoes our LOGIN in its refusal must not put the
  // password into an error text or the log.
  QString withoutCredential(QString text) const;
  static void checkFlags(const QStringList &flags);

  IMAPAccount account_;
  std::unique_ptr<MailConnection> conn_;
  // Held by the owner while it replaces conn_ and by abort() while it
  // reaches the connection from another thread.
  std::mutex connLock_;
  bool aborted_ = false;
  int tagCounter_ = 0;
  QSet<QString> capabilities_;
  std::optional<QString> selected_;
  bool isIdle_ = false;
  bool utf8Accepted_ = false;
  // The credential as the last sign-in put it on the wire, for
  // withoutCredential(); dropped with the connection.
  QStringList credentialForms_;
  IMAPResponseReader reader_;
  std::optional<ReplyAccount> reply_;
  std::atomic<bool> cancel_{false};
  std::mutex cancelLock_;
  std::condition_variable cancelWake_;
};

} // namespace quirn
