// Waiting for changes with IDLE, and keeping a connection alive.
#include "protocols/imap_client.h"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>

namespace quirn {

bool IMAPClient::idle(double seconds) {
  conn();
  if (!capabilities_.contains(QStringLiteral("IDLE"))) {
    std::unique_lock lock(cancelLock_);
    const bool woken = cancelWake_.wait_for(lock, std::chrono::duration<double>(idlePollSeconds),
                                             [&] { return cancel_.load(); });
    if (woken) throw MailCancelled();
    return true;
  }
  const QString tag = nextTag();
  conn().sendBytes(tag.toUtf8() + " IDLE\r\n");
  const QByteArray tagPrefix = tag.toUtf8() + ' ';
  auto reportsChange = [](const QByteArray &resp) {
    const QString text = QString::fromUtf8(resp).toUpper();
    return text.contains(QLatin1String("EXISTS")) || text.contains(QLatin1String("EXPUNGE")) ||
           text.contains(QLatin1String("FETCH"));
  };
  // Untagged news may come before the go-ahead; it is kept, and neither it
  // nor a stray line is taken for a refusal, which would leave the session
  // out of step with a server that then starts to idle.
  bool changedEarly = false;
  {
    ReplyScope scope(*this, std::nullopt);
    for (;;) {
      const QByteArray first = readResponse();
      if (first.startsWith('+')) break;
      if (first.startsWith(tagPrefix)) return true;  // refused: let the caller synchronise
      if (first.startsWith("* ")) changedEarly = changedEarly || reportsChange(first);
    }
  }
  isIdle_ = true;
  bool changed = changedEarly;
  QElapsedTimer clock;
  clock.start();
  const qint64 limitMs = seconds > 0 ? qint64(std::min(seconds, 1e9) * 1000.0) : 0;
  try {
    // The wait is read in slices of at most a second so that cancel() is
    // noticed promptly; a partial response survives between slices.
    while (!changed) {
      const qint64 left = limitMs - clock.elapsed();
      if (left <= 0 || cancelled()) break;
      QByteArray resp;
      try {
        resp = readResponse(std::max(0.05, std::min(1.0, double(left) / 1000.0)));
      } catch (const MailNetError &e) {
        if (e.kind() == MailNetError::Kind::timeout) continue;
        throw;
      }
      if (reportsChange(resp)) {
        changed = true;
        break;
      }
      if (resp.startsWith(tagPrefix)) {
        // The server ended IDLE itself; there is nothing to send DONE to.
        isIdle_ = false;
        return true;
      }
    }
    conn().sendBytes("DONE\r\n");
    command(tag, QStringLiteral("IDLE"), true);
  } catch (...) {
    isIdle_ = false;
    throw;
  }
  isIdle_ = false;
  return changed;
}

void IMAPClient::noop() { run(IMAPCommand("NOOP"), false, std::nullopt, QStringLiteral("NOOP")); }

} // namespace quirn
