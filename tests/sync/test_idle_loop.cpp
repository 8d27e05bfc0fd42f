// The push loop's reaction to changes, quiet periods and failures, on a fake
// clock.

#include "support/fake_clock.h"
#include "sync/idle_loop.h"

#include "protocols/mail_net_error.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace quirn {
namespace {

using test::FakeClock;

struct Script {
  FakeClock clock;
  PokeHandshake handshake{clock};
  QStringList calls;
  QStringList logs;
  // What each call to connect does, in order; once used up the loop is stopped.
  std::deque<std::function<void()>> connects;
  std::deque<int> idles;  // 1 change, 0 quiet, -1 broken connection
  QString inbox = "INBOX";
  bool missed = false;  // each opened inbox differs from the last pass's

  void run() {
    IdleLoop::Actions a;
    a.connect = [&] {
      calls << "connect";
      if (connects.empty()) {
        handshake.stop();
        throw MailNetError::closed();
      }
      auto next = connects.front();
      connects.pop_front();
      next();
    };
    a.inboxPath = [&] { return inbox; };
    a.examine = [&](const QString &p) { calls << "examine " + p; };
    a.missedChanges = [&] { return missed; };
    a.idle = [&](double secs) {
      calls << QString("idle %1").arg(secs);
      if (idles.empty()) {
        handshake.stop();
        throw MailNetError::closed();
      }
      const int r = idles.front();
      idles.pop_front();
      if (r < 0) throw MailNetError::closed();
      return r == 1;
    };
    a.noop = [&] { calls << "noop"; };
    a.disconnect = [&] { calls << "disconnect"; };
    a.log = [&](const QString &l) { logs << l; };
    IdleLoop loop(handshake, "me@example.org", a);
    loop.run();
  }
};

TEST(IdleLoop, ChangesBecomeQuickPokesAndQuietPeriodsANoop) {
  Script s;
  s.inbox = "Posteingang";
  s.connects = {[] {}};
  s.idles = {0, 1};
  s.run();
  EXPECT_EQ(s.calls, (QStringList{"connect", "examine Posteingang", "idle 540", "noop", "idle 540", "idle 540",
                                  "disconnect"}));
  EXPECT_TRUE(s.handshake.quickPoke());
  EXPECT_TRUE(s.handshake.pendingPoke());
  // The only wait is the start delay.
  EXPECT_EQ(s.clock.waits(), std::vector<double>{8});
  EXPECT_TRUE(s.logs.isEmpty());
}

// Mail expunged or delivered before the inbox was opened for IDLE (during
// the start delay, or while the connection was down) is never reported by
// the server as news: an opening that finds the inbox changed since the last
// pass asks for a pass by itself, and one that finds it as it was does not.
TEST(IdleLoop, AnInboxChangedBeforeItsOpeningAsksForAQuickPass) {
  struct Case {
    const char *name;
    std::deque<std::function<void()>> connects;
    std::deque<int> idles;
    bool missed;
    int examines;
  };
  const std::vector<Case> cases = {
      {"first opening, changed", {[] {}}, {0}, true, 1},
      {"reopened after a broken IDLE, changed", {[] {}, [] {}}, {-1}, true, 2},
      {"first opening, as the last pass saw it", {[] {}}, {0}, false, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Script s;
    s.connects = c.connects;
    s.idles = c.idles;
    s.missed = c.missed;
    s.clock.onWait = [&](double secs) {
      // Only a poke from the reopening may survive the reconnect wait.
      if (secs == IdleLoop::kReconnectDelay) s.handshake.takeQuickPoke();
    };
    s.run();
    EXPECT_EQ(s.calls.count("examine INBOX"), c.examines);
    EXPECT_EQ(s.handshake.quickPoke(), c.missed);
    EXPECT_EQ(s.handshake.pendingPoke(), c.missed);
  }
}

TEST(IdleLoop, FailuresReconnectAfterTheirDelay) {
  struct Case {
    const char *name;
    std::function<void()> connect;
    double delay;
    QString log;
  };
  const std::vector<Case> cases = {
      {"refused connection", [] { throw MailNetError::server("Couldn't reach imap.example.org"); }, 15,
       "push me@example.org: Couldn't reach imap.example.org — reconnecting"},
      {"time-out", [] { throw MailNetError::timeout(); }, 15, ""},
      // Retrying a refused sign-in every 15 s locks accounts out at providers.
      {"refused sign-in", [] { throw MailNetError::auth("The server refused the password."); }, 600,
       "push me@example.org: The server refused the password. — reconnecting"},
      {"keyring locked or not running", [] { throw MailNetError::keychainUnavailable(); }, 15,
       "push me@example.org: The keyring is locked or not running — reconnecting"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Script s;
    s.connects = {c.connect};
    s.run();
    EXPECT_EQ(s.clock.waits(), (std::vector<double>{8, c.delay}));
    ASSERT_EQ(s.logs.size(), 1);
    if (!c.log.isEmpty()) {
      EXPECT_EQ(s.logs[0], c.log);
    }
    EXPECT_TRUE(s.logs[0].endsWith(" — reconnecting"));
    EXPECT_EQ(s.calls, (QStringList{"connect", "disconnect", "connect", "disconnect"}));
  }
}

// The user's refresh, new settings or the keyring coming back poke the
// account; the push connection follows at once instead of after its wait.
TEST(IdleLoop, APokeEndsTheBackOff) {
  struct Case {
    const char *name;
    std::function<void()> connect;
    double delay;
  };
  const std::vector<Case> cases = {
      {"after a refused sign-in", [] { throw MailNetError::auth("The server refused the password."); }, 600},
      {"after a locked keyring", [] { throw MailNetError::keychainUnavailable(); }, 15},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Script s;
    s.connects = {c.connect, [] {}};
    s.clock.onWait = [&](double secs) {
      if (secs == c.delay) s.handshake.poke();
    };
    const double start = s.clock.now();
    s.run();
    EXPECT_EQ(s.clock.waits(), (std::vector<double>{8, c.delay}));
    EXPECT_EQ(s.clock.now() - start, 8) << "the back-off ended with the poke, not after its length";
    EXPECT_EQ(s.calls.count("connect"), 2);
    EXPECT_EQ(s.calls.count("examine INBOX"), 1);
    EXPECT_TRUE(s.handshake.pendingPoke()) << "the sync loop still gets its poke";
  }
}

TEST(IdleLoop, ABrokenIdleReconnectsOnTheSameLoop) {
  Script s;
  s.connects = {[] {}, [] {}};
  s.idles = {-1, 1};
  s.run();
  EXPECT_EQ(s.clock.waits(), (std::vector<double>{8, 15}));
  EXPECT_EQ(s.calls.count("connect"), 2);
  EXPECT_EQ(s.calls.count("examine INBOX"), 2);
  EXPECT_TRUE(s.handshake.quickPoke());
}

TEST(IdleLoop, StopWhileBackingOffEndsWithoutAnotherAttempt) {
  Script s;
  s.connects = {[] { throw MailNetError::timeout(); }, [] {}};
  s.clock.onWait = [&](double secs) {
    if (secs == 15) s.handshake.stop();
  };
  s.run();
  EXPECT_EQ(s.calls.count("connect"), 1);
  EXPECT_EQ(s.calls.last(), "disconnect");
}

TEST(IdleLoop, StopDuringTheStartDelayOpensNoConnection) {
  Script s;
  s.connects = {[] {}};
  s.clock.onWait = [&](double) { s.handshake.stop(); };
  s.run();
  EXPECT_EQ(s.calls.count("connect"), 0);
}

} // namespace
} // namespace quirn
