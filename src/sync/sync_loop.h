#pragma once

#include "sync/account_sync_state.h"
#include "sync/poke_handshake.h"

#include <QString>

#include <exception>
#include <functional>
#include <limits>

namespace quirn {

// The schedule of one account's passes: a full pass at once, then about every
// 300 s after the last good full pass, sooner when poked, a quick inbox pass
// when the IDLE loop saw a change; after a failure it backs off from 5 s
// doubling to 300 s, or waits 600 s after a refused sign-in so that a wrong
// password does not hammer the server. The passes themselves are actions the
// account supplies, so the schedule is tested on a fake clock alone.
class SyncLoop {
public:
  static constexpr double kFullPassInterval = 300;
  static constexpr double kMinimumWait = 5;
  static constexpr double kInitialBackoff = 5;
  static constexpr double kMaximumBackoff = 300;
  static constexpr double kSignInFailureWait = 600;

  struct Actions {
    std::function<bool()> canQuickPass;     // first full pass done and an inbox known
    std::function<void()> quickPass;        // the inbox alone; throws on failure
    std::function<void()> fullPass;         // every synchronised folder; throws on failure
    std::function<void()> afterSuccess;     // body download; never fails the pass
    std::function<void()> dropConnection;   // so the next pass connects afresh
    std::function<void()> changed;          // stored mail changed
    std::function<void(const AccountSyncState &)> report;
    std::function<void(const QString &)> log;
  };

  SyncLoop(PokeHandshake &handshake, QString email, Actions actions);

  // Runs cycles until the handshake is stopped.
  void run();

  // Clock seconds at the end of the last good full pass; -infinity before.
  double lastFullSync() const { return lastFullSync_; }
  double backoff() const { return backoff_; }

  // The wait after a good pass, given the time since the last full pass.
  static double waitAfterSuccess(double sinceLastFullSync);
  // The wait after a failure and the back-off that follows it.
  static double waitAfterFailure(bool signInFailure, double backoff);
  static double nextBackoff(double wait);

private:
  PokeHandshake &handshake_;
  QString email_;
  Actions actions_;
  double lastFullSync_ = -std::numeric_limits<double>::infinity();
  double backoff_ = kInitialBackoff;
};

// Whether a failure of a pass was a refused sign-in.
bool isSignInFailure(const std::exception_ptr &error);

} // namespace quirn
