/*
 * Builds accounts and messages for the mail tests, turns a thrown MailNetError into a returned
 * value and records protocol log lines. A LogCapture holds no data itself: its constructor clears
 * a mutex-guarded list shared by the whole process and installs a sink that appends to it, and its
 * destructor installs an empty sink.
 */
#include "support/imap_support.h"

#include "protocols/protocol_log.h"

#include <mutex>

namespace quirn::test {

IMAPAccount dovecotAccount(DovecotServer &server, const QString &user, MailSecurity security) {
  IMAPAccount a;
  a.host = server.host();
  // STARTTLS begins in plain text, so it shares the port of unencrypted sessions; only implicit
  // TLS needs the other one.
  a.port = security == MailSecurity::tls ? server.imapsPort() : server.imapPort();
  a.security = security;
  a.username = user;
  a.email = user + "@example.com";
  a.extraCaCertificates = server.caCertificates();
  return a;
}

QByteArray makeMessage(const QString &subject, const QString &body, const QString &from, const QString &extraHeaders) {
  QString m = "From: " + from + "\r\nTo: Bob <bob@example.com>\r\nSubject: " + subject +
              "\r\nDate: Tue, 29 Dec 2026 10:00:00 +0100\r\nMessage-ID: <" + QString::number(qHash(subject + body)) +
              "@example.com>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n" + extraHeaders +
              "\r\n" + body + "\r\n";
  return m.toUtf8();
}

std::optional<MailNetError> mailErrorOf(const std::function<void()> &f) {
  try {
    f();
  } catch (const MailNetError &e) {
    return e;
  }
  return std::nullopt;
}

namespace {
std::mutex g_lock;
QStringList g_lines;
} // namespace

LogCapture::LogCapture() {
  {
    std::lock_guard l(g_lock);
    g_lines.clear();
  }
  setProtocolLogSink([](const QString &line) {
    std::lock_guard l(g_lock);
    g_lines << line;
  });
}

LogCapture::~LogCapture() { setProtocolLogSink({}); }

QStringList LogCapture::lines() const {
  std::lock_guard l(g_lock);
  return g_lines;
}

} // namespace quirn::test
