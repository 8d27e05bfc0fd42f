// The first run's page changes and what each one does: the welcome marks
// the run as onboarded, the accounts page needs an account, the test
// notification posts each time it is pressed.
#include "ui/settings/onboarding_flow.h"

#include "accounts/account_store.h"
#include "platform/keychain.h"
#include "settings/prefs.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quirn;

namespace {

Account account(const QString &id, const QString &name) {
  Account a;
  a.id = id;
  a.email = id.toLower() + "@example.org";
  a.displayName = name;
  a.provider = ProviderKind::fastmail;
  return a;
}

// The fixture's members are built before SetUp() runs, so the memory keychain is in place from the
// test body on. The flow's notification callback appends "title|body" to posted_, which lets a
// test compare what was posted as plain strings.
class Onboarding : public ::testing::Test {
 protected:
  void SetUp() override { Keychain::setBackend(makeMemoryKeychainBackend()); }
  // The callback captures the fixture, so a flow must not outlive the test that made it.
  std::unique_ptr<OnboardingFlow> flow() {
    return std::make_unique<OnboardingFlow>(accounts_, prefs_,
                                            [this](const QString &t, const QString &b) { posted_ << t + "|" + b; });
  }
  AccountStore accounts_{quirn::test::freshDir("onboarding") + "/accounts.json"};
  Prefs prefs_;
  QStringList posted_;
};

// Each row plays its acts on a new flow, which starts at step 0, and checks only where it ends.
// The steps are 0 for the welcome, 1 for the account form, 2 for the account list and 3 for the
// notifications.
TEST_F(Onboarding, PagesFollowTheButtonsAndTheAccountList) {
  enum Act { advance, back, formDone, formCancelled, addAnother, addAccount };
  struct Case {
    const char *name;
    int accountsBefore;
    QList<Act> acts;
    int step;
    bool canAdvance;
    QString heading;
  } cases[] = {
      {"no account: welcome leads to the form", 0, {advance}, 1, true, "0 accounts added"},
      {"accounts already there skip the form", 1, {advance}, 2, true, "1 account added"},
      {"cancel without an account returns to the welcome", 0, {advance, formCancelled}, 0, true, "0 accounts added"},
      {"cancel with accounts returns to the list", 1, {advance, addAnother, formCancelled}, 2, true, "1 account added"},
      {"a saved form leads to the list", 0, {advance, addAccount, formDone}, 2, true, "1 account added"},
      {"empty list keeps Continue off", 0, {advance, formDone}, 2, false, "0 accounts added"},
      {"Continue without accounts does nothing", 0, {advance, formDone, advance}, 2, false, "0 accounts added"},
      {"three accounts", 3, {advance, advance}, 3, true, "3 accounts added"},
      {"back from notifications to the list", 1, {advance, advance, back}, 2, true, "1 account added"},
      {"back from the list to the welcome", 1, {advance, back}, 0, true, "1 account added"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QList<Account> list;
    for (int i = 0; i < c.accountsBefore; ++i) list << account(QString("A%1").arg(i), QString("Name %1").arg(i));
    // The store is shared by the rows, so it is set before each flow is made. Otherwise the
    // account added by one row would make the next row's welcome skip the form.
    accounts_.setAccounts(list);
    auto f = flow();
    for (Act a : c.acts) {
      switch (a) {
        case advance: f->advance(); break;
        case back: f->goBack(); break;
        case formDone: f->formDone(); break;
        case formCancelled: f->formCancelled(); break;
        case addAnother: f->addAnother(); break;
        // This act is no call on the flow: it changes the store as a saved form would, and the
        // formDone after it then finds one account. The rows with formDone alone reach step 2 with
        // an empty list, where canAdvance() is false.
        case addAccount: {
          QList<Account> more = accounts_.accounts();
          more << account("NEW", "New");
          accounts_.setAccounts(more);
          break;
        }
      }
    }
    EXPECT_EQ(f->step(), c.step);
    EXPECT_EQ(f->canAdvance(), c.canAdvance);
    EXPECT_EQ(f->accountsHeading(), c.heading);
  }
}

TEST_F(Onboarding, WelcomeMarksTheRunOnboardedAtOnceAndTheLastPageFinishes) {
  accounts_.setAccounts({});
  // Cleared first, so the true read below can only come from advance().
  prefs_.setOnboarded(false);
  auto f = flow();
  EXPECT_EQ(f->primaryTitle(), "Add Your First Account");
  int finished = 0;
  QObject::connect(f.get(), &OnboardingFlow::finished, [&] { ++finished; });
  f->advance();
  EXPECT_TRUE(prefs_.onboarded());
  f->formCancelled();  // no account ever added: still onboarded
  EXPECT_TRUE(prefs_.onboarded());
  // The cancelled form left the flow at the welcome. With an account in the store, the next
  // advance() goes from step 0 straight to the list at step 2, whose button reads "Continue".
  accounts_.setAccounts({account("A", "Ada")});
  f->advance();
  EXPECT_EQ(f->primaryTitle(), "Continue");
  f->advance();
  EXPECT_EQ(f->step(), 3);
  EXPECT_EQ(f->primaryTitle(), "Start Using Quirn");
  // Reaching the last page does not finish the run; only the advance() made from that page emits
  // the signal.
  EXPECT_EQ(finished, 0);
  f->advance();
  EXPECT_EQ(finished, 1);
}

TEST_F(Onboarding, PreviewNameTestNotificationsAndShortcutScheme) {
  accounts_.setAccounts({});
  auto f = flow();
  EXPECT_EQ(f->previewName(), "Quirn");
  // The flow made over an empty store is kept, so these checks also show that it follows later
  // changes of the account list. The preview name is the first account's, and "Quirn" while there
  // is none.
  accounts_.setAccounts({account("A", "Ada Lovelace"), account("B", "Grace")});
  EXPECT_EQ(f->previewName(), "Ada Lovelace");
  ASSERT_EQ(f->accountRows().size(), 2);
  EXPECT_EQ(f->accountRows()[0].toMap().value("providerName").toString(), "Fastmail");

  EXPECT_EQ(f->testButtonTitle(), "Send Test Notification");
  f->sendTestNotification();
  EXPECT_EQ(f->testButtonTitle(), "Test Sent");
  // Pressed while the title already reads "Test Sent": the title does not stop a second post, so
  // posted_ holds two equal entries.
  f->sendTestNotification();
  EXPECT_EQ(posted_, QStringList({"Quirn|This is how new important mail will look.",
                                  "Quirn|This is how new important mail will look."}));

  f->setShortcutScheme(static_cast<int>(ShortcutPreset::superhuman));
  EXPECT_EQ(prefs_.shortcutPreset(), ShortcutPreset::superhuman);
  // An unknown number is ignored, neither clamped nor reset to a default, so the scheme set just
  // before stays.
  f->setShortcutScheme(7);  // no such scheme
  EXPECT_EQ(prefs_.shortcutPreset(), ShortcutPreset::superhuman);
}

}  // namespace
