#pragma once

#include "protocols/mail_net_error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

class QSslSocket;

namespace quirn {

// How a mail connection is protected: TLS from the first byte, plain and
// upgraded with STARTTLS by the protocol client, or not at all.
enum class MailSecurity { tls, startTLS, none };

// True for hosts whose traffic never leaves this machine: "localhost" and the
// loopback addresses (127.0.0.0/8, ::1).
bool isLoopbackHost(const QString &host);

// Throws MailNetError::server unless a secret may be sent to host under the
// given security: with `none` only a loopback host qualifies.
void requireSafeCredentialTransport(const QString &host, MailSecurity security);

// One byte stream to a mail server over QSslSocket, used blocking on the
// thread that created it (its one owner's worker thread). Every failure of the
// network surfaces as MailNetError. Certificates are always verified; callers
// may give CA certificates to trust in place of the system's.
class MailConnection {
public:
  static constexpr qsizetype kMaxReadBytes = 262144;

  MailConnection(const QString &host, int port, MailSecurity security,
                 const QList<QSslCertificate> &extraCaCertificates = {});
  ~MailConnection();
  MailConnection(const MailConnection &) = delete;
  MailConnection &operator=(const MailConnection &) = delete;

  // Seconds every read and write may wait when it names no time-out of its own.
  double timeout = 45;
  // A line longer than this is a protocol error rather than an allocation.
  qsizetype maxLineBytes = 1 << 20;
  // When set, no read waits past this moment, however the bytes trickle in:
  // the read then fails with MailNetError::timeout.
  std::optional<std::chrono::steady_clock::time_point> readDeadline;

  const QString &host() const { return host_; }
  MailSecurity security() const { return security_; }
  bool isEncrypted() const;

  // Reads at least one and at most kMaxReadBytes bytes into the buffer.
  void fill(std::optional<double> timeout = std::nullopt);
  // The next line without its LF and without one CR right before it.
  QByteArray readLine(std::optional<double> timeout = std::nullopt);
  // Exactly count bytes, with the connection's own time-out.
  QByteArray readBytes(qsizetype count);
  // Appends exactly count bytes to out, reading past the buffer straight from
  // the socket so a large literal is copied once.
  void readBytesInto(QByteArray &out, qsizetype count);

  void send(const QString &text);
  void sendBytes(QByteArrayView bytes);

  // Upgrades the plain stream to TLS. Everything received so far, in our
  // buffer and inside the socket, is dropped first: bytes a man in the middle
  // slipped in after the server's "go ahead" must never be read as the
  // server's words once the stream is protected.
  void startTLS();

  // Closes the writing side and drops the stream. The owner calls this; the
  // destructor does the same for a connection that is still open.
  void close();

  // Safe from any thread: shuts the socket down under the owner, so a read,
  // write or connect that blocks there ends at once with MailNetError::closed,
  // and so does every later one. Only the descriptor is touched here, never
  // the socket object, which belongs to the owner's thread.
  void abort();
  bool isAborted() const;

  // The bytes received and not yet consumed, for incremental readers.
  QByteArrayView buffered() const { return QByteArrayView(buf_).sliced(off_); }
  void consume(qsizetype count);

private:
  [[noreturn]] void throwSocketError(bool reading);
  // Before every blocking wait on the owner's thread: makes the descriptor
  // known to abort() and fails at once when an abort came first.
  void armAbort();
  bool waitConnected();
  int msecs(std::optional<double> t) const;
  // msecs() cut to what is left of readDeadline; throws timeout once it passed.
  int readMsecs(std::optional<double> t) const;
  void compact();

  QString host_;
  MailSecurity security_;
  std::unique_ptr<QSslSocket> socket_;
  QByteArray buf_;
  qsizetype off_ = 0;
  qsizetype scan_ = 0;  // bytes after off_ already searched for LF

  void dropAbortFd();  // with abortLock_ held

  // abort() comes from another thread; it shuts down our own duplicate of
  // the socket's descriptor, never a number that may have been reused.
  mutable std::mutex abortLock_;
  int abortFd_ = -1;
  bool aborted_ = false;
  // The server ended TLS (close_notify); set on the owner's thread.
  bool peerClosed_ = false;
};

} // namespace quirn
