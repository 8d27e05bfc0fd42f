// Waiting for changes with IDLE, and keeping a connection alive.
#include "protocols/imap_client.h"

#include <QElapsedTimer>

#include <chrono>

namespace quirn {

bool IMAPClient::idle(double seconds) {
  conn();
  if (!m_capabilities.contains(QStringLiteral("IDLE"))) {
    std::unique_lock lock(m_cancelLock);
    const bool woken = m_cancelWake.wait_for(lock, std::chrono::duration<double>(idlePollSeconds),
                                             [&] { return m_cancel.load(); });
    if (woken) throw MailCancelled();
    return true;
  }
  const QString tag = nextTag();
  conn().sendBytes(tag.toUtf8() + " IDLE\r\n");
  const QByteArray first = readResponse();
  if (first.isEmpty() || first[0] != '+') {
    // Refused or answered at once: let the caller synchronise. A tagged
    // reply has already arrived; anything else is read to it.
    if (!first.startsWith(tag.toUtf8() + ' ')) command(tag, QStringLiteral("IDLE"), true);
    return true;
  }
  m_isIdle = true;
  bool changed = false;
  QElapsedTimer clock;
  clock.start();
  const qint64 limitMs = qint64(seconds * 1000.0);
  try {
    // The wait is read in slices of at most a second so that cancel() is
    // noticed promptly; a partial response survives between slices.
    for (;;) {
      const qint64 left = limitMs - clock.elapsed();
      if (left <= 0 || cancelled()) break;
      QByteArray resp;
      try {
        resp = readResponse(std::max(0.05, std::min(1.0, double(left) / 1000.0)));
      } catch (const MailNetError &e) {
        if (e.kind() == MailNetError::Kind::timeout) continue;
        throw;
      }
      const QString text = QString::fromUtf8(resp).toUpper();
      if (text.contains(QLatin1String("EXISTS")) || text.contains(QLatin1String("EXPUNGE")) ||
          text.contains(QLatin1String("FETCH"))) {
        changed = true;
        break;
      }
      if (resp.startsWith(tag.toUtf8() + ' ')) {
        // The server ended IDLE itself; there is nothing to send DONE to.
        m_isIdle = false;
        return true;
      }
    }
    conn().sendBytes("DONE\r\n");
    command(tag, QStringLiteral("IDLE"), true);
  } catch (...) {
    m_isIdle = false;
    throw;
  }
  m_isIdle = false;
  return changed;
}

void IMAPClient::noop() { run(IMAPCommand("NOOP"), false, std::nullopt, QStringLiteral("NOOP")); }

} // namespace quirn
