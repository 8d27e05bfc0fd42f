// The shortcut actions reach the engine's own operations.
#include "accounts/account_store.h"
#include "engine/engine_mail_actions.h"
#include "engine/engine_wiring.h"
#include "support/test_env.h"
#include "support/engine_world.h"

#include <gtest/gtest.h>

using namespace quirn;
using quirn::test::EngineWorld;

// The steps form one chain: each starts from the state the previous one left, so their order
// matters. Undo, for instance, expects the message to have just been marked read.
TEST(EngineMailActions, EachActionIsTheEnginesOwn) {
  EngineWorld w("actions");
  const MailMessage m = w.put("acct1", "INBOX", 1, "hello");
  w.engine->start();
  EngineMailActions actions(*w.engine);
  MailActions &keys = actions;

  struct Step {
    const char *name;
    std::function<void()> act;
    std::function<bool()> holds;
  };
  // Read afresh from the store at each use, so an action gets the current flags and not those of
  // the copy made at the start.
  auto row = [&] { return *w.get(m.id); };
  // Valid only once a move has reached the actor, since back() needs a non-empty list. The archive
  // is undone without the clock moving, so the spam step is the first to use it.
  auto lastMove = [&] { return w.sync().callsOf("move").back(); };
  const std::vector<Step> steps = {
      {"toggle read", [&] { keys.toggleRead({row()}); }, [&] { return row().seen; }},
      {"undo", [&] { keys.undo(); }, [&] { return !row().seen; }},
      {"redo", [&] { keys.redo(); }, [&] { return row().seen; }},
      {"mark unread", [&] { keys.setSeen({row()}, false, true); }, [&] { return !row().seen; }},
      {"star", [&] { keys.toggleFlagged({row()}); }, [&] { return row().flagged; }},
      {"archive", [&] { keys.archive({row()}); }, [&] { return w.engine->hidden().contains(m.id); }},
      {"undo archive", [&] { keys.undo(); }, [&] { return w.engine->hidden().isEmpty(); }},
      {"spam by role",
       [&] {
         keys.move({row()}, FolderRole::spam, "Marked as spam", "xmark.octagon");
         // A move is held back before the server is asked. The clock has to pass that delay, and
         // settle() then runs what the finished future queued.
         w.clock.advance(MailEngine::kHoldBackMs);
         w.settle();
       },
       [&] { return lastMove().role == FolderRole::spam && !lastMove().path; }},
  };
  for (const Step &s : steps) {
    s.act();
    EXPECT_TRUE(s.holds()) << s.name;
  }
  // A new message is needed here: the fake has re-keyed the first one into the spam folder, so
  // row() would no longer find it by its old id.
  const MailMessage moved = w.put("acct1", "INBOX", 2, "to a folder");
  keys.move({moved}, QString("Projects"), "Moved to Projects", "folder");
  w.clock.advance(MailEngine::kHoldBackMs);
  w.settle();
  EXPECT_EQ(lastMove().path, QString("Projects"));
  EXPECT_EQ(lastMove().role, std::nullopt);
  keys.trash({w.put("acct1", "INBOX", 3, "bin")});
  EXPECT_EQ(w.engine->toastText(), "Moved to Trash");
}

TEST(EngineWiring, EngineFollowsTheAccountList) {
  EngineWorld w("wiring");
  AccountStore accounts(quirn::test::freshDir("wiring-list") + "/accounts.json");
  connectEngineToAccounts(*w.engine, accounts);
  // The world gave the engine acct1, so an empty list shows that connecting at once replaces the
  // engine's accounts with those of the store.
  EXPECT_TRUE(w.engine->accounts().isEmpty());
  accounts.setAccounts({quirn::test::makeAccount("x1", "x1@example.test")});
  ASSERT_EQ(w.engine->accounts().size(), 1);
  EXPECT_EQ(w.engine->enabledAccountIDs(), QStringList{"x1"});
}
