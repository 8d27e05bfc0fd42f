#pragma once

#include "sync/poke_handshake.h"

#include <QString>

#include <functional>

namespace quirn {

// The push loop: keeps its own connection in IDLE on the inbox (read-only,
// so it never changes flags) and turns every change the server reports into
// a quick inbox pass of the sync loop, as it does an opening of the inbox
// that finds it changed since the last pass (no IDLE reports that). It
// fetches nothing itself.
//
// After any failure it reconnects 15 s later, except after a refused sign-in:
// then it waits as long as the sync loop does (600 s), since a login retried
// every 15 s gets accounts locked out at providers. A poke ends either wait.
class IdleLoop {
public:
  static constexpr double kStartDelay = 8;
  static constexpr double kIdlePeriod = 540;
  static constexpr double kReconnectDelay = 15;
  static constexpr double kSignInFailureWait = 600;

  struct Actions {
    std::function<void()> connect;                   // fresh credential, then sign in; throws
    std::function<QString()> inboxPath;              // the discovered inbox, or "INBOX"
    std::function<void(const QString &)> examine;    // read-only select; throws
    std::function<bool()> missedChanges;             // the opened inbox differs from the last pass's
    std::function<bool(double)> idle;                // true when the server reported a change
    std::function<void()> noop;
    std::function<void()> disconnect;
    std::function<void(const QString &)> log;
  };

  IdleLoop(PokeHandshake &handshake, QString email, Actions actions);

  // Runs until the handshake is stopped, then closes the push connection.
  void run();

private:
  PokeHandshake &handshake_;
  QString email_;
  Actions actions_;
};

} // namespace quirn
