// Sender rules, blocking, archiving by sender and the stored mail rules.
#include "engine/mail_engine.h"
#include "model/address_key.h"
#include "support/engine_world.h"

#include <gtest/gtest.h>

using namespace quirn;
using namespace quirn::test;

namespace {

// Drives the engine through sender filing, blocking, archiving by sender and stored subject rules.
// Each test builds an EngineWorld under a name of its own, puts messages in its store, calls the
// engine, and then reads the result back from the store, the hidden set, the pending moves or the
// toast. Input comes from two small builders: one sets a message's sender, the other makes a
// subject rule with a new id. Mail that must not be touched sits beside the mail that must, so an
// action that reaches too far fails as well.
MailMessage from(EngineWorld &w, qint64 uid, const QString &subject, const Address &sender,
                 const QString &account = "acct1", FolderRole role = FolderRole::inbox) {
  return w.put(account, role == FolderRole::inbox ? "INBOX" : "Archive", uid, subject, role,
               [&](MailMessage &m) { m.from = sender; });
}

// Gives the category as a plain number: 0 is where mail starts and what MailCategory::important
// reads as, 1 is MailCategory::other. The id must exist in the store, since the result of get() is
// dereferenced unchecked.
int category(EngineWorld &w, const QString &id) { return int(w.get(id)->category); }

TEST(SenderRules, FilingASenderRefilesAllTheirMailCaseBlindAndStoresALowerCasedRule) {
  EngineWorld w("senders-category", {"acct1", "acct2"});
  const MailMessage a = from(w, 1, "One", {QString("Ann"), "Ann@Example.org"});
  const MailMessage b = from(w, 2, "Two", {QString("Ann"), "ann@example.ORG"}, "acct2", FolderRole::archive);
  const MailMessage other = from(w, 3, "Three", {QString("Bo"), "bo@example.org"});
  // The same message three times still counts as one sender, hence the singular "this sender" in
  // the toast. Message b is not passed at all; it must follow because its address matches,
  // although it lies in another account, in Archive, with different capitals.
  w.engine->setSenderCategory({a, a, a}, MailCategory::other);
  EXPECT_EQ(category(w, a.id), 1);
  EXPECT_EQ(category(w, b.id), 1);
  EXPECT_EQ(category(w, other.id), 0);
  EXPECT_EQ(w.store->senderCategory("ann@example.org"), MailCategory::other);
  EXPECT_EQ(w.engine->toastText(), "Moved to Other — future mail from this sender too");
  EXPECT_EQ(w.engine->toastSymbol(), "tray.2");
  // Filing by sender offers no undo, so the toast and the undo stack must agree on that.
  EXPECT_FALSE(w.engine->toastUndoable());
  EXPECT_TRUE(w.engine->undoStack().isEmpty());
  w.engine->setSenderCategory({a}, MailCategory::important);
  EXPECT_EQ(w.engine->toastText(), "Moved to Important");
  EXPECT_EQ(w.engine->toastSymbol(), "star.circle");
  // Refiling in the other direction also reaches b, which again was not passed in.
  EXPECT_EQ(category(w, b.id), 0);
}

TEST(SenderRules, BlockingTrashesInboxMailAndTheToastNamesTheSender) {
  struct Case {
    const char *name;
    QList<Address> senders;
    // Decides the folder the mail is put in, and with it the expected undo, toast lifetime and
    // hidden state.
    bool hasInboxMail;
    QString toast;
  };
  const QList<Case> cases = {
      {"named sender", {{QString("Ann O'Brien"), "ann.o'brien@example.org"}}, true, "Blocked Ann O'Brien"},
      {"no display name: the address as written", {{std::nullopt, "News@Example.org"}}, true, "Blocked News@Example.org"},
      {"no inbox mail", {{QString("Quiet"), "quiet@example.org"}}, false, "Blocked Quiet"},
      {"two senders", {{QString("A"), "a@example.org"}, {QString("B"), "b@example.org"}}, true, "Blocked 2 senders"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A separate world for each row keeps blocks, toasts and uids of one row out of the next.
    EngineWorld w(QString("senders-block-") + c.name);
    QList<MailMessage> shown;
    int uid = 0;
    for (const Address &s : c.senders)
      shown << from(w, ++uid, "Hi " + s.email, s, "acct1", c.hasInboxMail ? FolderRole::inbox : FolderRole::archive);
    // Uid 99 stays clear of the uids counted up from 1 in the loop above.
    const MailMessage bystander = from(w, 99, "Keep", {QString("K"), "keep@example.org"});
    w.engine->blockSenders(shown);
    // Looked up in lower case because the second row's address has capitals, while the toast must
    // show it as written.
    for (const Address &s : c.senders) EXPECT_TRUE(w.store->isBlocked(s.email.toLower())) << s.email.toStdString();
    EXPECT_EQ(w.engine->toastText(), c.toast);
    EXPECT_EQ(w.engine->toastSymbol(), "hand.raised.fill");
    EXPECT_EQ(w.engine->toastUndoable(), c.hasInboxMail);
    // A toast that can be undone stays 6 seconds, a plain one 3. The test's clock does not run by
    // itself, so the expiry can be compared exactly.
    EXPECT_EQ(w.engine->toast()->expires, w.clock.now().addSecs(c.hasInboxMail ? 6 : 3));
    // Blocking moves inbox mail only: the archived message in the "no inbox mail" row has to stay
    // visible even though its sender is blocked.
    for (const MailMessage &m : shown) EXPECT_EQ(w.engine->hidden().contains(m.id), c.hasInboxMail);
    EXPECT_FALSE(w.engine->hidden().contains(bystander.id));
    if (c.hasInboxMail) {
      w.engine->undo();
      for (const MailMessage &m : shown) EXPECT_FALSE(w.engine->hidden().contains(m.id));
      EXPECT_TRUE(w.store->isBlocked(c.senders[0].email.toLower())) << "undo takes back the move, not the block";
    }
  }
}

TEST(SenderRules, ArchivingBySenderBindsAddressesAndSkipsDisabledAccounts) {
  EngineWorld w("senders-archive", {"acct1", "acct2"});
  w.accounts[1].enabled = false;
  // The engine gets the account list again after the flag has changed, before the first archive
  // call.
  w.engine->setAccounts(w.accounts);
  const MailMessage quoted = from(w, 1, "Q", {QString("O"), "o'hara@example.org"});
  const MailMessage off = from(w, 2, "Off", {QString("O"), "o'hara@example.org"}, "acct2");
  const MailMessage bystander = from(w, 3, "Keep", {QString("K"), "keep@example.org"});
  // An address crafted as SQL stays one bound value and matches nothing.
  w.engine->archiveFromSenders({"x') OR 1=1 OR lower(from_addr) IN ('"});
  EXPECT_TRUE(w.engine->hidden().isEmpty());
  // Asked with capitals while the stored address is in lower case, and with an apostrophe that has
  // to survive the query.
  w.engine->archiveFromSenders({"O'Hara@example.org"});
  EXPECT_TRUE(w.engine->hidden().contains(quoted.id));
  EXPECT_FALSE(w.engine->hidden().contains(off.id));
  EXPECT_FALSE(w.engine->hidden().contains(bystander.id));
  w.engine->archiveFromSenders({});
}

// The clean-up list names senders as the store folds them (A–Z only);
// archiving by that name must find the same rows.
TEST(SenderRules, ArchivingBySenderFoldsLettersAsTheStoreDoes) {
  struct Case {
    const char *name;
    // What the message carries as its sender; the next field is the spelling passed to the archive
    // call.
    QString stored;
    QString asked;
  };
  const QList<Case> cases = {
      {"lower-case umlauts", "Büro@Exämple.de", "büro@exämple.de"},
      {"capital umlauts as the store lists them", "BÜRO@EXÄMPLE.DE", "bÜro@exÄmple.de"},
      {"capital ring as written", "ÅSA@Example.se", "ÅSA@Example.se"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EngineWorld w(QString("senders-fold-") + c.name);
    const MailMessage m = from(w, 1, "Hallo", {std::nullopt, c.stored});
    w.engine->archiveFromSenders({c.asked});
    EXPECT_TRUE(w.engine->hidden().contains(m.id));
  }
  EXPECT_EQ(lowerASCII("BÜRO@EXÄMPLE.DE"), "bÜro@exÄmple.de");
}

TEST(SenderRules, ArchivingBySenderTwiceHoldsOneMove) {
  EngineWorld w("senders-archive-twice");
  const MailMessage m = from(w, 1, "News", {std::nullopt, "news@example.org"});
  w.engine->archiveFromSenders({"news@example.org"});
  // The first move is still pending here and its message already hidden, so this call must find
  // nothing left to add.
  w.engine->archiveFromSenders({"news@example.org"});
  EXPECT_TRUE(w.engine->hidden().contains(m.id));
  EXPECT_EQ(w.engine->pending().size(), 1) << "the server must not be asked to move the same mail twice";
}

// Matches on the subject and gets a new id on every call, so two rules with the same text are
// still different rules. Fields not set here keep their defaults.
MailRule rule(const QString &contains) {
  MailRule r;
  r.id = QUuid::createUuid();
  r.name = contains;
  r.field = MailRule::Field::subject;
  r.contains = contains;
  return r;
}

TEST(MailRules, SavingKeepsPlacesAndDeletingDropsById) {
  EngineWorld w("rules-save");
  MailRule a = rule("a"), b = rule("b"), c = rule("c");
  for (const MailRule &r : {a, b, c}) w.engine->saveRule(r);
  b.contains = "changed";
  // Same id as before, so this replaces the stored rule in place: the list stays at three and b
  // stays at index 1.
  w.engine->saveRule(b);
  QList<MailRule> stored = w.store->rules();
  ASSERT_EQ(stored.size(), 3);
  EXPECT_EQ(stored[1], b);
  w.engine->deleteRule(a.id);
  stored = w.store->rules();
  ASSERT_EQ(stored.size(), 2);
  EXPECT_EQ(stored[0].id, b.id);
}

TEST(MailRules, ApplyingARuleToTheInbox) {
  EngineWorld w("rules-apply");
  const MailMessage hit1 = w.put("acct1", "INBOX", 1, "Invoice 1");
  const MailMessage hit2 = w.put("acct1", "INBOX", 2, "Invoice 2", FolderRole::inbox,
                                 [](MailMessage &m) { m.labels = {"Bills"}; });
  const MailMessage miss = w.put("acct1", "INBOX", 3, "Hello");
  // Matches the text too but is not in the inbox, which is why the count below is 2 and not 3.
  w.put("acct1", "Archive", 4, "Invoice old", FolderRole::archive);

  // This rule would match both invoices and trash them; being disabled, it must report 0 and hide
  // nothing.
  MailRule off = rule("invoice");
  off.enabled = false;
  off.trash = true;
  EXPECT_EQ(w.engine->applyRules(off), 0);
  EXPECT_TRUE(w.engine->hidden().isEmpty());

  MailRule r = rule("INVOICE");
  // The blanks and the line break must be trimmed off, or the second message would end up with
  // another label beside its "Bills".
  r.label = "  Bills \n";
  r.markRead = true;
  r.category = 1;
  r.archive = true;
  r.trash = true;
  EXPECT_EQ(w.engine->applyRules(r), 2);
  EXPECT_TRUE(w.get(hit1.id)->labels.contains("Bills"));
  EXPECT_EQ(w.get(hit2.id)->labels, QStringList({"Bills"})) << "a label already there is not toggled off";
  EXPECT_TRUE(w.get(hit1.id)->seen);
  EXPECT_EQ(category(w, hit2.id), 1);
  EXPECT_FALSE(w.get(miss.id)->seen);
  EXPECT_EQ(w.engine->toastText(), "Moved 2 to Trash") << "trash wins over archive";
}

}  // namespace
