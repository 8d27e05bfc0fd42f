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
    : m_host(host), m_security(security), m_socket(std::make_unique<QSslSocket>()) {
  QSslConfiguration conf = m_socket->sslConfiguration();
  if (!extraCaCertificates.isEmpty()) conf.addCaCertificates(extraCaCertificates);
  conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
  m_socket->setSslConfiguration(conf);
  m_socket->setPeerVerifyName(host);
  m_socket->setReadBufferSize(0);
  // Mail never goes through the desktop's web proxy (http_proxy, all_proxy,
  // libproxy): those are for web traffic, and a proxy in the path would see
  // where we connect and could hold or drop the stream at will.
  m_socket->setProxy(QNetworkProxy::NoProxy);
  // A command is one small write, often sent as TLS records in several
  // segments; with Nagle's rule the last one waits for the server's delayed
  // acknowledgement, some 40 ms a command on Linux.
  QSslSocket *socket = m_socket.get();
  QObject::connect(socket, &QAbstractSocket::connected, socket,
                   [socket] { socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
  // A server may end TLS with close_notify and keep the TCP connection open
  // until we answer (some wait half a minute for that). The socket only
  // reports the error and stays connected, so a wait for more bytes would
  // last the whole time-out. Shutting the descriptor down makes every wait
  // end at once; bytes already decrypted stay readable.
  QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, [this, socket](QAbstractSocket::SocketError e) {
    if (e != QAbstractSocket::RemoteHostClosedError || !socket->isEncrypted()) return;
    m_peerClosed = true;
    if (const qintptr fd = socket->socketDescriptor(); fd >= 0) ::shutdown(int(fd), SHUT_RDWR);
  });
  if (security == MailSecurity::tls)
    m_socket->connectToHostEncrypted(host, quint16(port));
  else
    m_socket->connectToHost(host, quint16(port));
}

MailConnection::~MailConnection() { close(); }

bool MailConnection::isEncrypted() const { return m_socket && m_socket->isEncrypted(); }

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
  std::lock_guard g(m_abortLock);
  m_aborted = true;
  if (m_abortFd >= 0) ::shutdown(m_abortFd, SHUT_RDWR);
}

void MailConnection::dropAbortFd() {
  if (m_abortFd >= 0) ::close(m_abortFd);
  m_abortFd = -1;
}

bool MailConnection::isAborted() const {
  std::lock_guard g(m_abortLock);
  return m_aborted;
}

void MailConnection::armAbort() {
  std::lock_guard g(m_abortLock);
  if (m_aborted) throw MailNetError::closed();
  // The socket closes its own descriptor when the server hangs up or a
  // connect falls back to the host's next address, and that number can at
  // once belong to another file of the process. abort() therefore shuts
  // down a duplicate of ours, checked against the socket's current one.
  const qintptr fd = m_socket ? m_socket->socketDescriptor() : -1;
  if (fd < 0) {
    dropAbortFd();
    return;
  }
  if (m_abortFd >= 0 && sameOpenSocket(int(fd), m_abortFd)) return;
  dropAbortFd();
  m_abortFd = ::fcntl(int(fd), F_DUPFD_CLOEXEC, 0);
}

bool MailConnection::waitConnected() {
  // A name lookup runs inside this wait before any descriptor exists; an
  // abort during it is noticed as soon as the wait returns.
  armAbort();
  const bool ok = m_socket->waitForConnected(msecs(std::nullopt));
  armAbort();
  return ok;
}

void MailConnection::throwSocketError(bool reading) {
  if (isAborted() || m_peerClosed) throw MailNetError::closed();
  const auto err = m_socket->error();
  if (err == QAbstractSocket::SocketTimeoutError) throw MailNetError::timeout();
  if (err == QAbstractSocket::RemoteHostClosedError) throw MailNetError::closed();
  if (err == QAbstractSocket::UnknownSocketError && m_socket->state() == QAbstractSocket::UnconnectedState)
    throw MailNetError::closed();
  throw MailNetError::server(QStringLiteral("Couldn't reach ") + m_host + QStringLiteral(": ") +
                             m_socket->errorString());
}

void MailConnection::compact() {
  if (m_off == 0) return;
  if (m_off == m_buf.size()) {
    m_buf.clear();  // keeps no large allocation behind a consumed literal
    if (m_buf.capacity() > 4 * kMaxReadBytes) m_buf.squeeze();
    m_off = 0;
    return;
  }
  // Moving the tail only once it is at most as large as the consumed front
  // keeps the cost linear in the bytes received.
  if (m_off >= m_buf.size() - m_off) {
    m_buf.remove(0, m_off);
    m_off = 0;
  }
}

void MailConnection::consume(qsizetype count) {
  count = std::clamp<qsizetype>(count, 0, m_buf.size() - m_off);
  m_off += count;
  m_scan = std::max<qsizetype>(0, m_scan - count);
  compact();
}

void MailConnection::fill(std::optional<double> t) {
  if (!m_socket) throw MailNetError::closed();
  compact();
  qint64 avail = m_socket->bytesAvailable();
  if (avail <= 0) {
    if (m_socket->state() == QAbstractSocket::UnconnectedState &&
        m_socket->error() == QAbstractSocket::UnknownSocketError)
      throw MailNetError::closed();
    if (m_peerClosed) throw MailNetError::closed();
    const auto state = m_socket->state();
    if (state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState) {
      if (!waitConnected()) throwSocketError(true);
    }
    const int wait = readMsecs(t);
    armAbort();
    if (!m_socket->waitForReadyRead(wait)) {
      if (m_socket->bytesAvailable() <= 0) throwSocketError(true);
    }
    avail = m_socket->bytesAvailable();
    if (avail <= 0) throw MailNetError::timeout();
  }
  const qint64 n = std::min<qint64>(avail, kMaxReadBytes);
  const qsizetype old = m_buf.size();
  if (m_buf.capacity() < old + n) m_buf.reserve(std::max<qsizetype>(old + n, m_buf.capacity() + m_buf.capacity() / 2));
  m_buf.resize(old + n);
  const qint64 got = m_socket->read(m_buf.data() + old, n);
  m_buf.resize(old + std::max<qint64>(got, 0));
  if (got <= 0) throwSocketError(true);
}

QByteArray MailConnection::readLine(std::optional<double> t) {
  for (;;) {
    const qsizetype from = m_off + m_scan;
    const qsizetype lf = m_buf.indexOf('\n', from);
    if (lf >= 0) {
      qsizetype end = lf;
      if (end > m_off && m_buf.at(end - 1) == '\r') --end;
      QByteArray line = m_buf.sliced(m_off, end - m_off);
      m_scan = 0;
      consume(lf + 1 - m_off);
      return line;
    }
    m_scan = m_buf.size() - m_off;
    if (m_scan > maxLineBytes)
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
  const qsizetype fromBuf = std::min<qsizetype>(count, m_buf.size() - m_off);
  out.reserve(start + count);
  out.append(m_buf.constData() + m_off, fromBuf);
  consume(fromBuf);
  qsizetype have = fromBuf;
  if (have == count) return;
  out.resize(start + count);
  while (have < count) {
    qint64 avail = m_socket->bytesAvailable();
    if (avail <= 0) {
      if (m_peerClosed) {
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
      if (!m_socket->waitForReadyRead(wait) && m_socket->bytesAvailable() <= 0) {
        out.resize(start + have);
        throwSocketError(true);
      }
      continue;
    }
    const qint64 got = m_socket->read(out.data() + start + have, std::min<qint64>(avail, count - have));
    if (got <= 0) {
      out.resize(start + have);
      throwSocketError(true);
    }
    have += got;
  }
}

void MailConnection::send(const QString &text) { sendBytes(text.toUtf8()); }

void MailConnection::sendBytes(QByteArrayView bytes) {
  if (!m_socket) throw MailNetError::closed();
  if (m_socket->state() == QAbstractSocket::HostLookupState || m_socket->state() == QAbstractSocket::ConnectingState) {
    if (!waitConnected()) throwSocketError(false);
  }
  armAbort();
  if (m_peerClosed || m_socket->state() != QAbstractSocket::ConnectedState) throw MailNetError::closed();
  if (m_socket->write(bytes.data(), bytes.size()) != bytes.size()) throwSocketError(false);
  // The time-out runs from the last progress, so a large upload on a slow
  // but moving link is not cut off.
  while (m_socket->bytesToWrite() > 0 || (m_socket->isEncrypted() && m_socket->encryptedBytesToWrite() > 0)) {
    if (!m_socket->waitForBytesWritten(msecs(std::nullopt))) {
      if (m_socket->bytesToWrite() == 0 && m_socket->encryptedBytesToWrite() == 0) break;
      throwSocketError(false);
    }
  }
}

void MailConnection::startTLS() {
  if (!m_socket) throw MailNetError::closed();
  m_buf.clear();
  m_off = 0;
  m_scan = 0;
  m_socket->readAll();
  armAbort();
  m_socket->startClientEncryption();
  if (!m_socket->waitForEncrypted(msecs(std::nullopt))) throwSocketError(true);
}

void MailConnection::close() {
  {
    std::lock_guard g(m_abortLock);
    dropAbortFd();
  }
  if (!m_socket) return;
  if (m_socket->state() == QAbstractSocket::ConnectedState) m_socket->flush();
  m_socket->abort();
  m_socket.reset();
  m_buf.clear();
  m_off = 0;
  m_scan = 0;
}

} // namespace quirn
