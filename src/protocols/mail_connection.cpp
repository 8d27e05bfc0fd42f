#include "protocols/mail_connection.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslSocket>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace quirn {

namespace {

bool sameOpenSocket(int a, int b) {
  struct stat sa {}, sb {};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

bool isLoopbackHost(const QString &host) {
  QString h = host.trimmed();
  if (h.startsWith('[') && h.endsWith(']')) h = h.mid(1, h.size() - 2);
  if (h.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
  QHostAddress addr;
  if (!addr.setAddress(h)) return false;
  return addr.isLoopback();
}

void requireSafeCredentialTransport(const QString &host, MailSecurity security) {
  if (security != MailSecurity::none || isLoopbackHost(host)) return;
  throw MailNetError::server(QStringLiteral("Quirn won't send your password to ") + host +
                             QStringLiteral(" without encryption. Choose TLS or STARTTLS for this server."));
}

MailConnection::MailConnection(const QString &host, int port, MailSecurity security,
                               const QList<QSslCertificate> &extraCaCertificates)
    : host_(host), security_(security), socket_(std::make_unique<QSslSocket>()) {
  QSslConfiguration conf = socket_->sslConfiguration();
  if (!extraCaCertificates.isEmpty()) conf.addCaCertificates(extraCaCertificates);
  conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
  socket_->setSslConfiguration(conf);
  socket_->setPeerVerifyName(host);
  socket_->setReadBufferSize(0);
  // Mail never goes through the desktop's web proxy (http_proxy, all_proxy,
  // libproxy): those are for web traffic, and a proxy in the path would see
  // where we connect and could hold or drop the stream at will.
  socket_->setProxy(QNetworkProxy::NoProxy);
  // A command is one small write, often sent as TLS records in several
  // segments; with Nagle's rule the last one waits for the server's delayed
  // acknowledgement, some 40 ms a command on Linux.
  QSslSocket *socket = socket_.get();
  QObject::connect(socket, &QAbstractSocket::connected, socket,
                   [socket] { socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
  // A server may end TLS with close_notify and keep the TCP connection open
  // until we answer (some wait half a minute for that). The socket only
  // reports the error and stays connected, so a wait for more bytes would
  // last the whole time-out. Shutting the descriptor down makes every wait
  // end at once; bytes already decrypted stay readable.
  QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, [this, socket](QAbstractSocket::SocketError e) {
    if (e != QAbstractSocket::RemoteHostClosedError || !socket->isEncrypted()) return;
    peerClosed_ = true;
    if (const qintptr fd = socket->socketDescriptor(); fd >= 0) ::shutdown(int(fd), SHUT_RDWR);
  });
  if (security == MailSecurity::tls)
    socket_->connectToHostEncrypted(host, quint16(port));
  else
    socket_->connectToHost(host, quint16(port));
}

MailConnection::~MailConnection() { close(); }

bool MailConnection::isEncrypted() const { return socket_ && socket_->isEncrypted(); }

int MailConnection::msecs(std::optional<double> t) const {
  const double s = t.value_or(timeout);
  if (!(s > 0)) return 0;
  return int(std::min(s * 1000.0, 2.0e9));
}

int MailConnection::readMsecs(std::optional<double> t) const {
  const int wait = msecs(t);
  if (!readDeadline) return wait;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(*readDeadline - std::chrono::steady_clock::now()).count();
  if (left <= 0) throw MailNetError::timeout();
  return int(std::min<qint64>(wait, left));
}

void MailConnection::abort() {
  std::lock_guard g(abortLock_);
  aborted_ = true;
  if (abortFd_ >= 0) ::shutdown(abortFd_, SHUT_RDWR);
}

void MailConnection::dropAbortFd() {
  if (abortFd_ >= 0) ::close(abortFd_);
  abortFd_ = -1;
}

bool MailConnection::isAborted() const {
  std::lock_guard g(abortLock_);
  return aborted_;
}

void MailConnection::armAbort() {
  std::lock_guard g(abortLock_);
  if (aborted_) throw MailNetError::closed();
  // The socket closes its own descriptor when the server hangs up or a
  // connect falls back to the host's next address, and that number can at
  // once belong to another file of the process. abort() therefore shuts
  // down a duplicate of ours, checked against the socket's current one.
  const qintptr fd = socket_ ? socket_->socketDescriptor() : -1;
  if (fd < 0) {
    dropAbortFd();
    return;
  }
  if (abortFd_ >= 0 && sameOpenSocket(int(fd), abortFd_)) return;
  dropAbortFd();
  abortFd_ = ::fcntl(int(fd), F_DUPFD_CLOEXEC, 0);
}

bool MailConnection::waitConnected() {
  // A name lookup runs inside this wait before any descriptor exists; an
  // abort during it is noticed as soon as the wait returns.
  armAbort();
  const bool ok = socket_->waitForConnected(msecs(std::nullopt));
  armAbort();
  return ok;
}

void MailConnection::throwSocketError(bool reading) {
  if (isAborted() || peerClosed_) throw MailNetError::closed();
  const auto err = socket_->error();
  if (err == QAbstractSocket::SocketTimeoutError) throw MailNetError::timeout();
  if (err == QAbstractSocket::RemoteHostClosedError) throw MailNetError::closed();
  if (err == QAbstractSocket::UnknownSocketError && socket_->state() == QAbstractSocket::UnconnectedState)
    throw MailNetError::closed();
  throw MailNetError::server(QStringLiteral("Couldn't reach ") + host_ + QStringLiteral(": ") +
                             socket_->errorString());
}

void MailConnection::compact() {
  if (off_ == 0) return;
  if (off_ == buf_.size()) {
    buf_.clear();  // keeps no large allocation behind a consumed literal
    if (buf_.capacity() > 4 * kMaxReadBytes) buf_.squeeze();
    off_ = 0;
    return;
  }
  // Moving the tail only once it is at most as large as the consumed front
  // keeps the cost linear in the bytes received.
  if (off_ >= buf_.size() - off_) {
    buf_.remove(0, off_);
    off_ = 0;
  }
}

void MailConnection::consume(qsizetype count) {
  count = std::clamp<qsizetype>(count, 0, buf_.size() - off_);
  off_ += count;
  scan_ = std::max<qsizetype>(0, scan_ - count);
  compact();
}

void MailConnection::fill(std::optional<double> t) {
  if (!socket_) throw MailNetError::closed();
  compact();
  qint64 avail = socket_->bytesAvailable();
  if (avail <= 0) {
    if (socket_->state() == QAbstractSocket::UnconnectedState &&
        socket_->error() == QAbstractSocket::UnknownSocketError)
      throw MailNetError::closed();
    if (peerClosed_) throw MailNetError::closed();
    const auto state = socket_->state();
    if (state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState) {
      if (!waitConnected()) throwSocketError(true);
    }
    const int wait = readMsecs(t);
    armAbort();
    if (!socket_->waitForReadyRead(wait)) {
      if (socket_->bytesAvailable() <= 0) throwSocketError(true);
    }
    avail = socket_->bytesAvailable();
    if (avail <= 0) throw MailNetError::timeout();
  }
  const qint64 n = std::min<qint64>(avail, kMaxReadBytes);
  const qsizetype old = buf_.size();
  if (buf_.capacity() < old + n) buf_.reserve(std::max<qsizetype>(old + n, buf_.capacity() + buf_.capacity() / 2));
  buf_.resize(old + n);
  const qint64 got = socket_->read(buf_.data() + old, n);
  buf_.resize(old + std::max<qint64>(got, 0));
  if (got <= 0) throwSocketError(true);
}

QByteArray MailConnection::readLine(std::optional<double> t) {
  for (;;) {
    const qsizetype from = off_ + scan_;
    const qsizetype lf = buf_.indexOf('\n', from);
    if (lf >= 0) {
      qsizetype end = lf;
      if (end > off_ && buf_.at(end - 1) == '\r') --end;
      QByteArray line = buf_.sliced(off_, end - off_);
      scan_ = 0;
      consume(lf + 1 - off_);
      return line;
    }
    scan_ = buf_.size() - off_;
    if (scan_ > maxLineBytes)
      throw MailNetError::protocolError(QStringLiteral("a line longer than %1 bytes").arg(maxLineBytes));
    fill(t);
  }
}

QByteArray MailConnection::readBytes(qsizetype count) {
  QByteArray out;
  readBytesInto(out, count);
  return out;
}

void MailConnection::readBytesInto(QByteArray &out, qsizetype count) {
  if (count <= 0) return;
  const qsizetype start = out.size();
  const qsizetype fromBuf = std::min<qsizetype>(count, buf_.size() - off_);
  out.reserve(start + count);
  out.append(buf_.constData() + off_, fromBuf);
  consume(fromBuf);
  qsizetype have = fromBuf;
  if (have == count) return;
  out.resize(start + count);
  while (have < count) {
    qint64 avail = socket_->bytesAvailable();
    if (avail <= 0) {
      if (peerClosed_) {
        out.resize(start + have);
        throw MailNetError::closed();
      }
      int wait = 0;
      try {
        wait = readMsecs(std::nullopt);
      } catch (...) {
        out.resize(start + have);
        throw;
      }
      armAbort();
      if (!socket_->waitForReadyRead(wait) && socket_->bytesAvailable() <= 0) {
        out.resize(start + have);
        throwSocketError(true);
      }
      continue;
    }
    const qint64 got = socket_->read(out.data() + start + have, std::min<qint64>(avail, count - have));
    if (got <= 0) {
      out.resize(start + have);
      throwSocketError(true);
    }
    have += got;
  }
}

void MailConnection::send(const QString &text) { sendBytes(text.toUtf8()); }

void MailConnection::sendBytes(QByteArrayView bytes) {
  if (!socket_) throw MailNetError::closed();
  if (socket_->state() == QAbstractSocket::HostLookupState || socket_->state() == QAbstractSocket::ConnectingState) {
    if (!waitConnected()) throwSocketError(false);
  }
  armAbort();
  if (peerClosed_ || socket_->state() != QAbstractSocket::ConnectedState) throw MailNetError::closed();
  if (socket_->write(bytes.data(), bytes.size()) != bytes.size()) throwSocketError(false);
  // The time-out runs from the last progress, so a large upload on a slow
  // but moving link is not cut off.
  while (socket_->bytesToWrite() > 0 || (socket_->isEncrypted() && socket_->encryptedBytesToWrite() > 0)) {
    if (!socket_->waitForBytesWritten(msecs(std::nullopt))) {
      if (socket_->bytesToWrite() == 0 && socket_->encryptedBytesToWrite() == 0) break;
      throwSocketError(false);
    }
  }
}

void MailConnection::startTLS() {
  if (!socket_) throw MailNetError::closed();
  buf_.clear();
  off_ = 0;
  scan_ = 0;
  socket_->readAll();
  armAbort();
  socket_->startClientEncryption();
  if (!socket_->waitForEncrypted(msecs(std::nullopt))) throwSocketError(true);
}

void MailConnection::close() {
  {
    std::lock_guard g(abortLock_);
    dropAbortFd();
  }
  if (!socket_) return;
  if (socket_->state() == QAbstractSocket::ConnectedState) socket_->flush();
  socket_->abort();
  socket_.reset();
  buf_.clear();
  off_ = 0;
  scan_ = 0;
}

} // namespace quirn
