// The clean-up dashboard's rows and actions over a real store and engine:
// who is listed, the figures, a box tick that reads nothing, the bulk and
// row actions, and which stored list header an unsubscribe uses.
#include "engine/mail_engine.h"
#include "support/engine_world.h"
#include "ui/dashboards/cleanup_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

using namespace quirn;
using namespace quirn::test;

namespace {

// The statistics read wall-clock time: the world's clock is set to it.
struct CleanupWorld : EngineWorld {
  explicit CleanupWorld(const QString &name, QStringList accounts = {"acct1"}) : EngineWorld(name, accounts) {
    clock.set(QDateTime::currentDateTimeUtc());
  }
  // Shared by every folder and account of the world, so no two mails get the same number.
  int uid = 0;
  // Puts one mail into the store and returns it. Roles other than inbox and spam share the folder
  // name Archive, so a trash mail differs from an archived one by its role alone.
  MailMessage mail(const Address &from, int daysAgo = 1, bool seen = true, FolderRole role = FolderRole::inbox,
                   const QString &account = "acct1", std::optional<QString> unsubscribe = std::nullopt) {
    const QString folder = role == FolderRole::inbox ? "INBOX" : role == FolderRole::spam ? "Junk" : "Archive";
    ++uid;
    return put(account, folder, uid, QString("Mail %1").arg(uid), role, [&](MailMessage &m) {
      m.from = from;
      m.seen = seen;
      // Taking uid seconds off gives mails of the same day different dates; the one added later is
      // slightly older.
      m.date = QDateTime::currentDateTimeUtc().addDays(-daysAgo).addSecs(-uid);
      m.listUnsubscribe = unsubscribe;
      m.isBulk = unsubscribe.has_value();
    });
  }
};

// Senders with equal counts come in no fixed order, so tests look a row up by its address. Pass
// the address in the folded form the list uses; -1 means not listed.
int rowOf(const CleanupModel &m, const QString &email) {
  for (int i = 0; i < m.count(); ++i)
    if (m.stats()[i].email == email) return i;
  return -1;
}

TEST(CleanupFigures, UnreadTextTruncatesAndMarksMoreThanHalf) {
  struct Case {
    const char *name;
    int unread, count;
    const char *text;
    bool mostly;
  };
  // Percentages are cut, not rounded: 2 of 3 is 66.7 and shows 66. In doubles 0.29 * 100 is
  // 28.999999999999996 and shows 28, so a switch to whole-number arithmetic would change that
  // text. "Mostly" needs strictly more than half: 2 of 4 does not count.
  const Case cases[] = {
      {"none unread", 0, 3, "all read", false},
      {"one of three", 1, 3, "33% unread", false},
      {"two of three", 2, 3, "66% unread", true},
      {"exactly half", 2, 4, "50% unread", false},
      {"29 of 100 in floating point", 29, 100, "28% unread", false},
      {"all unread", 5, 5, "100% unread", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CleanupModel::unreadText(c.unread, c.count), c.text);
    EXPECT_EQ(CleanupModel::mostlyUnread(c.unread, c.count), c.mostly);
  }
  EXPECT_EQ(CleanupModel::moveToOtherText(1), "Future mail from this sender goes to Other");
  EXPECT_EQ(CleanupModel::moveToOtherText(3), "Future mail from 3 senders goes to Other");
}

TEST(CleanupRows, SendersOfTwoOrMoreInboxMailsByCountWithinThePeriod) {
  CleanupWorld w("cleanup-rows", {"acct1", "acct2"});
  w.accounts[1].enabled = false;
  // The engine learns of a changed account only through this call; editing w.accounts is not
  // enough.
  w.engine->setAccounts(w.accounts);
  // The capitals in Ann's address must come back in lower case in the list.
  const Address ann{QString("Ann"), "Ann@Example.org"}, bo{std::nullopt, "bo@example.org"};
  // Only the first of the three is unread, which gives the 33% below.
  for (int i = 0; i < 3; ++i) w.mail(ann, 1, i != 0);
  w.mail(bo, 2);
  w.mail(bo, 60);                                           // only in 90 days
  w.mail({std::nullopt, "once@example.org"});               // one mail: not listed
  // Three mails would be enough for a row, so these senders and the archived ones below are left
  // out for their account or folder and not for their count.
  for (int i = 0; i < 3; ++i) w.mail({std::nullopt, "off@example.org"}, 1, true, FolderRole::inbox, "acct2");
  for (int i = 0; i < 3; ++i) w.mail({std::nullopt, "arch@example.org"}, 1, true, FolderRole::archive);

  CleanupModel m;
  m.setEngine(w.engine.get());
  ASSERT_EQ(m.count(), 2);
  EXPECT_EQ(m.stats()[0].email, "ann@example.org");
  EXPECT_EQ(m.stats()[0].count, 3);
  EXPECT_EQ(m.data(m.index(0), CleanupModel::UnreadTextRole).toString(), "33% unread");
  EXPECT_DOUBLE_EQ(m.data(m.index(0), CleanupModel::BarFractionRole).toDouble(), 1.0);
  // Bars are measured against the sender with the most mails: bo's 2 against Ann's 3.
  EXPECT_DOUBLE_EQ(m.data(m.index(1), CleanupModel::BarFractionRole).toDouble(), 2.0 / 3.0);
  EXPECT_EQ(m.data(m.index(1), CleanupModel::TitleRole).toString(), "bo@example.org") << "no name: the address";
  EXPECT_EQ(m.data(m.index(0), CleanupModel::TitleRole).toString(), "Ann");

  // The selection survives a change of period; ticking reads nothing.
  const int before = m.queries();
  // The selection is kept by address and not by row, so a tick needs no read and can outlast the
  // row itself.
  m.setSelected("bo@example.org", true);
  EXPECT_EQ(m.queries(), before);
  EXPECT_TRUE(m.data(m.index(1), CleanupModel::SelectedRole).toBool());
  m.setDays(30);
  EXPECT_EQ(m.count(), 1) << "bo has one mail in 30 days";
  EXPECT_EQ(m.selected(), QStringList{"bo@example.org"});
  // A value that is not one of the periods is ignored, and the last valid one stays.
  m.setDays(45);
  EXPECT_EQ(m.days(), 30) << "only the three periods";

  // With no enabled account the list is empty.
  w.accounts[0].enabled = false;
  w.engine->setAccounts(w.accounts);
  m.reload();
  EXPECT_EQ(m.count(), 0);
}

TEST(CleanupRows, AtMostSixtySenders) {
  CleanupWorld w("cleanup-limit");
  // s0 and s1 send two mails and the other 60 senders three. All 62 qualify, but ordering by count
  // puts these two last, where the limit cuts them.
  for (int s = 0; s < 62; ++s)
    for (int i = 0; i < (s < 2 ? 2 : 3); ++i) w.mail({std::nullopt, QString("s%1@example.org").arg(s)});
  CleanupModel m;
  m.setEngine(w.engine.get());
  EXPECT_EQ(m.count(), 60);
  EXPECT_EQ(rowOf(m, "s0@example.org"), -1);
  EXPECT_EQ(rowOf(m, "s1@example.org"), -1);
}

TEST(CleanupActions, BulkBarActsOnEverySelectedAddressAndEmptiesTheSelection) {
  struct Case {
    const char *name;
    std::function<void(CleanupModel &)> act;
    bool archives;
    QString toast;
  };
  // Four conversations are two mails each from a and b, though b is no longer listed when the
  // action runs. The bulk actions go by the selected addresses, not by the visible rows.
  const QList<Case> cases = {
      {"archive all", [](CleanupModel &m) { m.archiveSelected(); }, true, "Archived 4 conversations"},
      {"move to other", [](CleanupModel &m) { m.moveSelectedToOther(); }, false,
       "Future mail from 2 senders goes to Other"},
      {"clear", [](CleanupModel &m) { m.clearSelection(); }, false, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a world of its own, so hidden mails and sender rules of one case cannot show
    // up in the next.
    CleanupWorld w(QString("cleanup-bulk-") + c.name);
    const MailMessage a = w.mail({std::nullopt, "a@example.org"}, 1);
    w.mail({std::nullopt, "a@example.org"}, 2);
    // Selected, then no longer listed after the period changes.
    const MailMessage b = w.mail({std::nullopt, "b@example.org"}, 40);
    w.mail({std::nullopt, "b@example.org"}, 41);
    const MailMessage keep = w.mail({std::nullopt, "keep@example.org"});
    w.mail({std::nullopt, "keep@example.org"});
    CleanupModel m;
    m.setEngine(w.engine.get());
    m.setSelected("a@example.org", true);
    m.setSelected("b@example.org", true);
    // b's mails are 40 and 41 days old: listed in the opening 90 days, gone at 30.
    m.setDays(30);
    ASSERT_EQ(rowOf(m, "b@example.org"), -1);
    // Emptied first, so that "clear" can show it raises no toast.
    w.engine->setToast(std::nullopt);
    c.act(m);
    EXPECT_EQ(m.selectedCount(), 0);
    EXPECT_EQ(w.engine->hidden().contains(a.id), c.archives);
    EXPECT_EQ(w.engine->hidden().contains(b.id), c.archives);
    EXPECT_FALSE(w.engine->hidden().contains(keep.id));
    EXPECT_EQ(w.engine->toastText(), c.toast);
    const bool filed = c.toast.startsWith("Future");
    // Filing a sender leaves a rule in the store for future mail and also changes the mail already
    // there, which the next line reads: 1 is other, 0 important.
    EXPECT_EQ(w.store->senderCategory("b@example.org"), filed ? std::optional(MailCategory::other) : std::nullopt);
    EXPECT_EQ(int(w.get(b.id)->category), filed ? 1 : 0);
  }
}

TEST(CleanupActions, RowActionsLeaveTheSelectionAlone) {
  CleanupWorld w("cleanup-row");
  const Address news{QString("News"), "news@example.org"};
  const MailMessage first = w.mail(news);
  w.mail(news);
  w.mail({std::nullopt, "x@example.org"});
  w.mail({std::nullopt, "x@example.org"});
  CleanupModel m;
  m.setEngine(w.engine.get());
  m.setSelected("x@example.org", true);
  // Looked up once and used down to the archive step, so filing and pinning must leave the row in
  // its place.
  const int row = rowOf(m, "news@example.org");
  ASSERT_GE(row, 0);

  m.moveRowToOther(row);
  EXPECT_EQ(w.engine->toastText(), "Future mail from this sender goes to Other");
  EXPECT_EQ(w.engine->toastSymbol(), "tray.2");
  EXPECT_FALSE(w.engine->toastUndoable());
  EXPECT_EQ(int(w.get(first.id)->category), 1);
  m.alwaysImportant(row);
  EXPECT_EQ(w.store->senderCategory("news@example.org"), MailCategory::important);
  EXPECT_EQ(int(w.get(first.id)->category), 0);

  w.store->pinSender("other@example.org", std::nullopt);
  m.pinToTop(row);
  w.store->pinSender("last@example.org", std::nullopt);
  // The order goes from other, news, last to other, last, news. The size of 3 below shows that the
  // old pin was moved and not doubled.
  m.pinToTop(row);  // already pinned: to the end
  const auto pins = w.store->pins();
  ASSERT_EQ(pins.size(), 3);
  EXPECT_EQ(pins[2].second, "news@example.org");
  EXPECT_EQ(pins[2].first, std::optional<QString>("News"));

  m.archiveRow(row);
  EXPECT_TRUE(w.engine->hidden().contains(first.id));
  EXPECT_EQ(m.selected(), QStringList{"x@example.org"});
}

// Archiving by a listed address finds the sender's mail: the list's address
// is the store's own folding, which leaves letters beyond A–Z alone.
TEST(CleanupActions, ArchiveFindsSendersWhoseAddressIsNotASCII) {
  const char *addresses[] = {"Büro@Exämple.de", "BÜRO@EXÄMPLE.DE", "ÅSA@Example.se"};
  for (const char *address : addresses) {
    SCOPED_TRACE(address);
    // The hash keeps letters beyond ASCII out of the world's name while still giving each address
    // its own.
    CleanupWorld w(QString("cleanup-unicode-") + QString::number(qHash(QString(address))));
    const MailMessage a = w.mail({std::nullopt, QString::fromUtf8(address)});
    const MailMessage b = w.mail({std::nullopt, QString::fromUtf8(address)});
    CleanupModel m;
    m.setEngine(w.engine.get());
    ASSERT_EQ(m.count(), 1);
    m.archiveRow(0);
    EXPECT_TRUE(w.engine->hidden().contains(a.id));
    EXPECT_TRUE(w.engine->hidden().contains(b.id));
  }
}

// Runs the event loop until the run is over. The ASSERT leaves only this helper, so after a
// timeout the calling test still goes on.
void waitUnsubscribed(CleanupModel &m) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return !m.busy(); }, 60'000));
}

// The list header an unsubscribe follows: the newest one the user can act
// on, never one from junk, trash or a disabled account.
TEST(CleanupUnsubscribe, TakesTheNewestHeaderOfEnabledAccountsOutsideJunkAndTrash) {
  struct Case {
    const char *name;
    FolderRole newerRole;
    bool newerAccountEnabled;
    QString expected;
  };
  const QList<Case> cases = {
      {"a newer one in junk", FolderRole::spam, true, "https://inbox.example/u"},
      {"a newer one in trash", FolderRole::trash, true, "https://inbox.example/u"},
      {"a newer one of a disabled account", FolderRole::inbox, false, "https://inbox.example/u"},
      {"a newer one in the archive", FolderRole::archive, true, "https://newer.example/u"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CleanupWorld w(QString("cleanup-unsub-") + c.name, {"acct1", "acct2"});
    w.accounts[1].enabled = c.newerAccountEnabled;
    w.engine->setAccounts(w.accounts);
    const Address list{QString("List"), "list@example.org"};
    const MailMessage inboxMail =
        w.mail(list, 5, true, FolderRole::inbox, "acct1", QString("<https://inbox.example/u>"));
    // Carries no header; it is there to give the sender the second inbox mail a row needs.
    w.mail(list, 6);
    w.mail(list, 1, true, c.newerRole, c.newerAccountEnabled ? "acct1" : "acct2",
           QString("<https://newer.example/u>"));
    QList<QUrl> opened;
    Unsubscriber::Options o;
    // Records the link in place of handing it to a browser.
    o.openURL = [&](const QUrl &u) {
      opened << u;
      return true;
    };
    CleanupModel m;
    m.setEngine(w.engine.get());
    m.setUnsubscribeOptions(o);
    const int row = rowOf(m, "list@example.org");
    ASSERT_GE(row, 0);
    m.unsubscribeRow(row);
    // Busy is set before the call returns, so the wait below cannot pass before the run has begun.
    EXPECT_TRUE(m.busy());
    waitUnsubscribed(m);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(c.expected));
    // Unsubscribing also archives the sender's inbox mail.
    EXPECT_TRUE(w.engine->hidden().contains(inboxMail.id));
  }
}

TEST(CleanupUnsubscribe, BulkRunTakesListedSelectedSendersAndKeepsTheOthersSelected) {
  CleanupWorld w("cleanup-unsub-bulk");
  const Address one{std::nullopt, "one@example.org"}, two{std::nullopt, "two@example.org"},
      gone{std::nullopt, "gone@example.org"};
  w.mail(one, 1, true, FolderRole::inbox, "acct1", QString("<https://one.example/u>"));
  w.mail(one, 2);
  // Listed, but its header lives only on mail outside the inbox.
  w.mail(two, 1);
  w.mail(two, 2);
  // At 200 days it lies far outside the 30-day period too: the period limits who is listed, not
  // where a header may be found.
  w.mail(two, 200, true, FolderRole::archive, "acct1", QString("<https://two.example/u>"));
  // Both of this sender's mails are older than 30 days, so it is selected but not listed.
  w.mail(gone, 50, true, FolderRole::inbox, "acct1", QString("<https://gone.example/u>"));
  w.mail(gone, 51);
  QList<QUrl> opened;
  Unsubscriber::Options o;
  o.openURL = [&](const QUrl &u) {
    opened << u;
    return true;
  };
  CleanupModel m;
  m.setEngine(w.engine.get());
  m.setUnsubscribeOptions(o);
  m.setDays(30);
  for (const char *a : {"one@example.org", "two@example.org", "gone@example.org"}) m.setSelected(a, true);
  QSignalSpy busy(&m, &CleanupModel::busyChanged);
  m.unsubscribeSelected();
  m.unsubscribeSelected();  // a second run while one goes on starts nothing
  waitUnsubscribed(m);
  // One change to busy and one back. A second run would have added two more.
  EXPECT_EQ(busy.count(), 2);
  QStringList urls;
  for (const QUrl &u : opened) urls << u.toString();
  urls.sort();  // equal counts come in no set order
  EXPECT_EQ(urls, (QStringList{"https://one.example/u", "https://two.example/u"}));
  // Senders that were handled leave the selection; the unlisted one is neither contacted nor
  // unticked.
  EXPECT_EQ(m.selected(), QStringList{"gone@example.org"});

  // Nothing selected is listed: nothing happens, busy comes and goes.
  opened.clear();
  busy.clear();
  m.unsubscribeSelected();
  waitUnsubscribed(m);
  EXPECT_EQ(busy.count(), 2);
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_EQ(m.selected(), QStringList{"gone@example.org"});
}

}  // namespace
