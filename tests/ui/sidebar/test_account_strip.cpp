// The account strip's rules: initials, the badge text, which buttons exist
// and which is lit, and what choosing an account does to the open view.
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "ui/sidebar/account_strip.h"
#include "ui/sidebar/account_strip_state.h"

#include <gtest/gtest.h>

using namespace quirn;

namespace {

// Checks the account strip's rules by calling AccountStrip and AccountStripState directly, with no
// strip on screen. Most tests walk a table of cases, and account() makes their inputs with just an
// id, an address and a display name, leaving the nickname for the tooltip test to set. The test of
// choosing an account is the one that changes app state, so it makes new Prefs and AppState
// objects for each case.
Account account(const QString &id, const QString &email, const QString &displayName = {}) {
  Account a;
  a.id = id;
  a.email = email;
  a.displayName = displayName;
  return a;
}

TEST(AccountStrip, InitialsOfTheDisplayNameOrTheAddress) {
  struct Case {
    const char *display;
    const char *email;
    const char *initials;
  };
  const Case cases[] = {{"Ann Lee", "x@example.com", "AL"},
                        {"", "ann.lee@example.com", "AL"},
                        {"", "ann@example.com", "AE"},
                        {"2nd Floor Printer", "p@example.com", "FP"},
                        {"émile zola", "e@example.com", "ÉZ"},
                        {"  Ann   ", "a@example.com", "A"},
                        {"123 456", "a@example.com", ""},
                        {"", "", ""},
                        {"", "ann_lee@example.com", "AE"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.display + std::string(" / ") + c.email);
    EXPECT_EQ(AccountStrip::avatarInitials(account("a", QString::fromUtf8(c.email), QString::fromUtf8(c.display))),
              QString::fromUtf8(c.initials));
  }
}

TEST(AccountStrip, CountBadgeText) {
  const QPair<qint64, const char *> cases[] = {{1, "1"}, {9, "9"}, {99, "99"}, {100, "99+"}, {123456, "99+"}};
  for (const auto &[n, text] : cases) EXPECT_EQ(AccountStrip::countBadgeText(n), text) << n;
}

TEST(AccountStrip, ButtonsAllInboxesFirstFromTwoAccounts) {
  const Account a1 = account("a1", "a@example.com"), a2 = account("a2", "b@example.com");
  // Answers with the length of the id, 2 for "a1" or "a2", and 7 when asked without an account.
  // The 7 expected on All Inboxes shows that it asks for its own count: adding up the two accounts
  // would give 4.
  const auto count = [](const std::optional<QString> &id) { return id ? qint64(id->size()) : qint64(7); };
  struct Case {
    const char *name;
    QList<Account> accounts;
    std::optional<QString> filter;
    Mailbox mailbox;
    QList<std::optional<QString>> ids;  // none: All Inboxes
    int lit;                            // -1: none
  };
  const Case cases[] = {
      {"none", {}, std::nullopt, Mailbox::important(), {}, -1},
      {"one: no All Inboxes", {a1}, QString("a1"), Mailbox::important(), {QString("a1")}, 0},
      {"two, no filter", {a1, a2}, std::nullopt, Mailbox::important(), {std::nullopt, QString("a1"), QString("a2")}, 0},
      {"two, filtered", {a1, a2}, QString("a2"), Mailbox::label("x"), {std::nullopt, QString("a1"), QString("a2")}, 2},
      {"Today open lights none", {a1, a2}, std::nullopt, Mailbox::brief(), {std::nullopt, QString("a1"), QString("a2")}, -1},
      {"Calendar open lights none", {a1, a2}, QString("a1"), Mailbox::calendar(),
       {std::nullopt, QString("a1"), QString("a2")}, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const auto buttons = AccountStripState::buttonsFor(c.accounts, c.filter, c.mailbox, {"a2"}, count);
    // Stops here on a wrong size, because the loop below indexes c.ids by the button's position.
    ASSERT_EQ(buttons.size(), c.ids.size());
    for (int i = 0; i < buttons.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(buttons[i].account ? std::optional(buttons[i].account->id) : std::nullopt, c.ids[i]);
      EXPECT_EQ(buttons[i].selected, i == c.lit);
      // An empty optional equals no string, so this expects false for All Inboxes even though a2
      // is in the error set.
      EXPECT_EQ(buttons[i].error, c.ids[i] == QString("a2"));  // All Inboxes never
      EXPECT_EQ(buttons[i].count, c.ids[i] ? 2 : 7);
    }
  }
}

TEST(AccountStrip, ChoosingAnAccountLeavesOnlyTheViewsOfNoAccount) {
  struct Case {
    const char *name;
    Mailbox open;
    bool smart;
    Mailbox after;
  };
  // The flag decides where a view that cannot stay is left for: important() with the smart inbox,
  // allInboxes() without it. The views that stay do so under either value.
  const Case cases[] = {
      {"Today, smart inbox", Mailbox::brief(), true, Mailbox::important()},
      {"Needs Reply, plain inbox", Mailbox::needsReply(), false, Mailbox::allInboxes()},
      {"Snoozed", Mailbox::snoozed(), true, Mailbox::important()},
      {"Calendar", Mailbox::calendar(), true, Mailbox::important()},
      {"a folder stays", Mailbox::folder("a1", "Work"), true, Mailbox::folder("a1", "Work")},
      {"a label stays", Mailbox::label("Travel"), false, Mailbox::label("Travel")},
      {"Starred stays", Mailbox::flagged(), true, Mailbox::flagged()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Prefs prefs;
    AppState app(prefs);
    app.setMailbox(c.open);
    AccountStrip::choose(app, c.smart, QString("a1"));
    EXPECT_EQ(app.accountFilter(), QString("a1"));
    EXPECT_EQ(app.mailbox(), c.after);
    // Choosing no account must take the filter off again, not merely leave a1 in place.
    AccountStrip::choose(app, c.smart, std::nullopt);
    EXPECT_EQ(app.accountFilter(), std::nullopt);
  }
}

TEST(AccountStrip, TooltipNamesTheAccount) {
  // With neither nickname nor display name the address stands in for the name, hence it appears
  // twice. A nickname set to "" must behave like one never set.
  Account a = account("a", "a@example.com");
  EXPECT_EQ(AccountStrip::tooltip(a), "a@example.com \u2014 a@example.com");
  a.nickname = "";
  EXPECT_EQ(AccountStrip::tooltip(a), "a@example.com \u2014 a@example.com");
  a.nickname = "Work";
  EXPECT_EQ(AccountStrip::tooltip(a), "Work \u2014 a@example.com");
}

}  // namespace
