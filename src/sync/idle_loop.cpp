#include "sync/idle_loop.h"

#include "protocols/mail_net_error.h"
#include "sync/sync_loop.h"

namespace quirn {

IdleLoop::IdleLoop(PokeHandshake &handshake, QString email, Actions actions)
    : handshake_(handshake), email_(std::move(email)), actions_(std::move(actions)) {}

void IdleLoop::run() {
  handshake_.sleep(kStartDelay);
  while (!handshake_.isStopped()) {
    try {
      actions_.connect();
      if (handshake_.isStopped()) break;
      actions_.examine(actions_.inboxPath ? actions_.inboxPath() : QStringLiteral("INBOX"));
      // IDLE reports only what changes from here on: what changed since the
      // last pass (the start delay, a dropped connection) needs a pass.
      if (actions_.missedChanges && actions_.missedChanges()) handshake_.pokeQuick();
      while (!handshake_.isStopped()) {
        const bool changed = actions_.idle(kIdlePeriod);
        if (handshake_.isStopped()) break;
        if (changed)
          handshake_.pokeQuick();
        else
          actions_.noop();
      }
    } catch (...) {
      const std::exception_ptr failure = std::current_exception();
      if (handshake_.isStopped()) break;
      if (actions_.log)
        actions_.log(QStringLiteral("push ") + email_ + QStringLiteral(": ") + describe(failure) +
                      QStringLiteral(" — reconnecting"));
      if (actions_.disconnect) actions_.disconnect();
      // A poke (the user's refresh, the keyring back, new settings) ends the
      // back-off, as it does the sync loop's.
      handshake_.sleepUnlessPoked(isSignInFailure(failure) ? kSignInFailureWait : kReconnectDelay);
    }
  }
  if (actions_.disconnect) actions_.disconnect();
}

} // namespace quirn
