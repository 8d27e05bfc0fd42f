#include "sync/sync_loop.h"

#include "protocols/mail_net_error.h"

#include <algorithm>
#include <cmath>

namespace quirn {

SyncLoop::SyncLoop(PokeHandshake &handshake, QString email, Actions actions)
    : m_handshake(handshake), m_email(std::move(email)), m_actions(std::move(actions)) {}

double SyncLoop::waitAfterSuccess(double sinceLastFullSync) {
  return std::max(kMinimumWait, kFullPassInterval - sinceLastFullSync);
}

double SyncLoop::waitAfterFailure(bool signInFailure, double backoff) {
  return signInFailure ? kSignInFailureWait : backoff;
}

double SyncLoop::nextBackoff(double wait) { return std::min(2 * wait, kMaximumBackoff); }

bool isSignInFailure(const std::exception_ptr &error) {
  try {
    std::rethrow_exception(error);
  } catch (const MailNetError &e) {
    return e.kind() == MailNetError::Kind::auth;
  } catch (...) {
    return false;
  }
}

void SyncLoop::run() {
  SyncClock &clock = m_handshake.clock();
  while (!m_handshake.isStopped()) {
    const double start = clock.now();
    // The mark is cleared before the pass, so a change seen during a full pass
    // survives it and makes the next pass a quick one.
    const bool quickMark = m_handshake.takeQuickPoke();
    const bool quick = quickMark && m_actions.canQuickPass && m_actions.canQuickPass();
    std::exception_ptr failure;
    try {
      if (quick) {
        m_actions.quickPass();
        if (m_actions.changed) m_actions.changed();
        const double took = clock.now() - start;
        if (took > 5 && m_actions.log)
          m_actions.log(QStringLiteral("push ") + m_email + QStringLiteral(": inbox took ") +
                        QString::asprintf("%.1f", took) + QStringLiteral("s"));
      } else {
        if (m_actions.report) m_actions.report(AccountSyncState::syncing());
        m_actions.fullPass();
        m_lastFullSync = clock.now();
        const double took = clock.now() - start;
        if (took > 20 && m_actions.log)
          m_actions.log(QStringLiteral("sync ") + m_email + QStringLiteral(": took ") +
                        QString::number(qint64(std::floor(took))) + QStringLiteral("s"));
      }
    } catch (...) {
      failure = std::current_exception();
    }

    if (!failure) {
      if (m_actions.report) m_actions.report(AccountSyncState::idle(clock.wallNow()));
      if (m_actions.afterSuccess && !m_handshake.isStopped()) {
        try {
          m_actions.afterSuccess();
        } catch (...) {
          // Body downloads never count against the pass.
        }
      }
      const double wait = waitAfterSuccess(clock.now() - m_lastFullSync);
      if (m_handshake.waitOrPoke(wait) == PokeHandshake::WaitEnd::stopped) return;
      m_backoff = kInitialBackoff;
      continue;
    }

    // A pass cut short by stop() is not a failure worth showing.
    if (m_handshake.isStopped()) return;
    const QString text = describe(failure);
    if (m_actions.log) m_actions.log(QStringLiteral("sync ") + m_email + QStringLiteral(": ") + text);
    if (m_actions.report) m_actions.report(AccountSyncState::failed(text));
    if (m_actions.dropConnection) m_actions.dropConnection();
    const double wait = waitAfterFailure(isSignInFailure(failure), m_backoff);
    if (m_handshake.waitOrPoke(wait) == PokeHandshake::WaitEnd::stopped) return;
    m_backoff = nextBackoff(wait);
  }
}

} // namespace quirn
