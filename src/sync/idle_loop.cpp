#include "sync/idle_loop.h"

#include "protocols/mail_net_error.h"
#include "sync/sync_loop.h"

namespace quirn {

IdleLoop::IdleLoop(PokeHandshake &handshake, QString email, Actions actions)
    : m_handshake(handshake), m_email(std::move(email)), m_actions(std::move(actions)) {}

void IdleLoop::run() {
  m_handshake.sleep(kStartDelay);
  while (!m_handshake.isStopped()) {
    try {
      m_actions.connect();
      if (m_handshake.isStopped()) break;
      m_actions.examine(m_actions.inboxPath ? m_actions.inboxPath() : QStringLiteral("INBOX"));
      while (!m_handshake.isStopped()) {
        const bool changed = m_actions.idle(kIdlePeriod);
        if (m_handshake.isStopped()) break;
        if (changed)
          m_handshake.pokeQuick();
        else
          m_actions.noop();
      }
    } catch (...) {
      const std::exception_ptr failure = std::current_exception();
      if (m_handshake.isStopped()) break;
      if (m_actions.log)
        m_actions.log(QStringLiteral("push ") + m_email + QStringLiteral(": ") + describe(failure) +
                      QStringLiteral(" — reconnecting"));
      if (m_actions.disconnect) m_actions.disconnect();
      // A poke (the user's refresh, the keyring back, new settings) ends the
      // back-off, as it does the sync loop's.
      m_handshake.sleepUnlessPoked(isSignInFailure(failure) ? kSignInFailureWait : kReconnectDelay);
    }
  }
  if (m_actions.disconnect) m_actions.disconnect();
}

} // namespace quirn
