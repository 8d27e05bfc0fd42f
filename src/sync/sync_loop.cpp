/*
 * Runs one account's passes in a loop: take the poke mark, run a quick or a full pass, report the
 * outcome, then wait on the handshake. Whatever a pass throws is caught and decides the length of
 * the next wait. The time of the last good full pass and the back-off carry over from cycle to
 * cycle, and a stopped handshake ends the loop.
 */
#include "sync/sync_loop.h"

#include "protocols/mail_net_error.h"

#include <algorithm>
#include <cmath>

namespace quirn {

SyncLoop::SyncLoop(PokeHandshake &handshake, QString email, Actions actions)
    : handshake_(handshake), email_(std::move(email)), actions_(std::move(actions)) {}

double SyncLoop::waitAfterSuccess(double sinceLastFullSync) {
  // 120 s after a full pass this gives 180 s; at 298 s the floor gives 5 s. With no full pass yet
  // the difference is -infinity, so the floor applies too.
  return std::max(kMinimumWait, kFullPassInterval - sinceLastFullSync);
}

double SyncLoop::waitAfterFailure(bool signInFailure, double backoff) {
  return signInFailure ? kSignInFailureWait : backoff;
}

// From 5 s the waits run 10, 20, 40, 80, 160, 300. A 600 s sign-in wait also yields 300 s for the
// next ordinary failure.
double SyncLoop::nextBackoff(double wait) { return std::min(2 * wait, kMaximumBackoff); }

bool isSignInFailure(const std::exception_ptr &error) {
  try {
    // The pointer must not be null: rethrowing a null one is undefined, so run() asks only after a
    // failure.
    std::rethrow_exception(error);
  } catch (const MailNetError &e) {
    return e.kind() == MailNetError::Kind::auth;
  } catch (...) {
    return false;
  }
}

void SyncLoop::run() {
  SyncClock &clock = handshake_.clock();
  while (!handshake_.isStopped()) {
    const double start = clock.now();
    // The mark is cleared before the pass, so a change seen during a full pass
    // survives it and makes the next pass a quick one.
    const bool quickMark = handshake_.takeQuickPoke();
    // The mark is already spent here; when no quick pass is possible, the full pass covers the
    // change.
    const bool quick = quickMark && actions_.canQuickPass && actions_.canQuickPass();
    std::exception_ptr failure;
    try {
      if (quick) {
        actions_.quickPass();
        if (actions_.changed) actions_.changed();
        const double took = clock.now() - start;
        if (took > 5 && actions_.log)
          actions_.log(QStringLiteral("push ") + email_ + QStringLiteral(": inbox took ") +
                        QString::asprintf("%.1f", took) + QStringLiteral("s"));
      } else {
        if (actions_.report) actions_.report(AccountSyncState::syncing());
        actions_.fullPass();
        // Reached only when the full pass did not throw, so a failed one leaves the old time
        // standing.
        lastFullSync_ = clock.now();
        const double took = clock.now() - start;
        if (took > 20 && actions_.log)
          actions_.log(QStringLiteral("sync ") + email_ + QStringLiteral(": took ") +
                        QString::number(qint64(std::floor(took))) + QStringLiteral("s"));
      }
    } catch (...) {
      failure = std::current_exception();
    }

    if (!failure) {
      if (actions_.report) actions_.report(AccountSyncState::idle(clock.wallNow()));
      if (actions_.afterSuccess && !handshake_.isStopped()) {
        try {
          actions_.afterSuccess();
        } catch (...) {
          // Body downloads never count against the pass.
        }
      }
      // The clock is read again so that time spent in afterSuccess counts towards the interval. A
      // quick pass leaves lastFullSync_ alone and so does not postpone the next full pass.
      const double wait = waitAfterSuccess(clock.now() - lastFullSync_);
      if (handshake_.waitOrPoke(wait) == PokeHandshake::WaitEnd::stopped) return;
      backoff_ = kInitialBackoff;
      continue;
    }

    // A pass cut short by stop() is not a failure worth showing.
    if (handshake_.isStopped()) return;
    const QString text = describe(failure);
    if (actions_.log) actions_.log(QStringLiteral("sync ") + email_ + QStringLiteral(": ") + text);
    if (actions_.report) actions_.report(AccountSyncState::failed(text));
    if (actions_.dropConnection) actions_.dropConnection();
    const double wait = waitAfterFailure(isSignInFailure(failure), backoff_);
    if (handshake_.waitOrPoke(wait) == PokeHandshake::WaitEnd::stopped) return;
    backoff_ = nextBackoff(wait);
  }
}

} // namespace quirn
