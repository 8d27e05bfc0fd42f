// The tray popover as the user meets it: the real QML window over its model
// and a store of the test's own, driven by clicks and keys on the window.
#include "app/menu_bar_model.h"
#include "app/menu_bar_popover.h"
#include "engine/mail_engine.h"
#include "model/account.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "support/test_env.h"
#include "ui/list/support/screenshots.h"
#include "ui/list/main_window.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace quirn;

namespace {

// Depth-first search of the visual tree, parent before children, so the first match on the way
// down wins. It follows childItems() and not QObject children, because that is where items made by
// a delegate hang. A null root gives null, which lets entryItem() pass on the result of a failed
// item() lookup without a check.
QQuickItem *findItem(QQuickItem *root, const QString &name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *hit = findItem(child, name)) return hit;
  return nullptr;
}

QList<QQuickItem *> findAll(QQuickItem *root, const QString &prefix) {
  QList<QQuickItem *> out;
  if (!root) return out;
  if (root->objectName().startsWith(prefix)) out << root;
  for (QQuickItem *child : root->childItems()) out += findAll(child, prefix);
  return out;
}

// Sends one key click per character up to the terminating null. The keys go to the window and not
// to an item, so the text lands wherever active focus is; the tests call forceActiveFocus() on the
// reply field first.
void typeInto(QWindow *window, const char *text) {
  for (const char *c = text; *c; ++c) QTest::keyClick(window, *c);
}

// Runs the event loop five times for 20 ms, about 100 ms in total. Several short rounds let work
// that one round queues, such as a binding that changes a layout, be done in the next before the
// test looks.
void settle() {
  for (int i = 0; i < 5; ++i) QTest::qWait(20);
}

class MenuBarPopoverTest : public ::testing::Test {
 public:
  // Both settings are for the whole process and must be in place before the first window. The
  // software renderer needs no graphics hardware, and grabWindow() works with it. Windows close
  // again and again between cases, and with the default setting the last one to close would ask
  // the application to quit.
  static void SetUpTestSuite() {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication::setQuitOnLastWindowClosed(false);
  }

  // Builds the chain from the bottom up, since each object takes pointers or references to earlier
  // ones: the store, the engine over it, the main window, the model, then the popover in the main
  // window's QML engine. The tests also call this by hand, several times within one test.
  void SetUp() override {
    static int n = 0;
    // The counter is static, so it goes on across fixtures and across repeated calls: popover-1,
    // popover-2 and so on. No case sees the mail or pins of an earlier one.
    store = std::make_unique<MailStore>(test::freshDir(QString("popover-%1").arg(++n)) + "/mail.sqlite");
    engine = std::make_unique<MailEngine>();
    engine->setStore(store.get());
    engine->setAccounts({account()});
    app = std::make_unique<AppState>(Prefs::shared());
    // Set before the window and the model exist, so that both start from the important view
    // whatever an earlier test left in the shared preferences.
    Prefs::shared().setSmartInbox(true);
    main = std::make_unique<MainWindow>(*app, *engine, Prefs::shared());
    ASSERT_TRUE(main->open());
    model = std::make_unique<MenuBarModel>(*engine, *store, Prefs::shared(), *app);
    popover = std::make_unique<MenuBarPopover>(main->qml(), *model);
  }

  // Takes down the users before what they use: the popover, then its model, then the window that
  // lends its QML engine. Resetting an empty pointer does nothing, so a second call does no harm.
  // Smart inbox goes back on because Prefs::shared() outlives the fixture.
  void TearDown() override {
    popover.reset();
    model.reset();
    main.reset();
    Prefs::shared().setSmartInbox(true);
  }

  // The lists' account; its servers are a closed port, and the engine is
  // never started.
  static Account account() {
    Account a;
    a.id = "acct1";
    a.email = "ann@example.test";
    a.displayName = "Ann";
    a.username = "ann";
    a.imap = ServerConfig{"127.0.0.1", 9, ConnectionSecurity::tls};
    a.smtp = ServerConfig{"127.0.0.1", 9, ConnectionSecurity::tls};
    return a;
  }

  // Stores one inbox message and returns it as stored, so a test can find its row by id or change
  // it and store it again. It announces nothing: mail put while the popover is shown needs
  // revise() before the list can be expected to follow.
  MailMessage put(const QString &thread, qint64 uid, const QString &subject, int minutesAgo, bool seen,
                  MailCategory category = MailCategory::important, const QString &from = "carol@example.test",
                  const std::function<void(MailMessage &)> &tweak = {}) {
    MailMessage m;
    m.account = "acct1";
    m.folder = "INBOX";
    m.uid = uid;
    // The id is built from the uid, so uid 1 gives "acct1|INBOX|1" and its row is the item
    // "entry-acct1|INBOX|1". Uids must differ within a case, or the later message takes the id of
    // the earlier one.
    m.id = m.account + "|INBOX|" + QString::number(uid);
    m.messageID = QString("<%1@example.test>").arg(uid);
    m.threadID = thread;
    m.subject = subject;
    m.from = Address{QString("Carol Jones"), from};
    // Counted back from now, so a larger minutesAgo is an older message and stands further down
    // the list.
    m.date = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
    m.folderRole = FolderRole::inbox;
    m.seen = seen;
    m.category = category;
    m.snippet = "Hello  there,\n\n  see you";
    // Runs last, so it can override any field set above, and before the store call, so the stored
    // message and the returned one both carry the change.
    if (tweak) tweak(m);
    store->upsertMessages(m);
    return m;
  }

  // Shows the popover at the top left corner of the screen and waits for it.
  void show() {
    // toggle() would hide a popover that is already shown, hence the check. The empty rectangle
    // stands for an unknown icon position, which makes the pointer position count.
    if (!popover->isShown()) popover->toggle(QRect(), QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover->window(), 60000));
    settle();
  }
  // Looks the item up afresh at each call. A pointer kept across a change may outlive its item, so
  // tests that keep one hold it in a QPointer.
  QQuickItem *item(const QString &name) const { return findItem(popover->window()->contentItem(), name); }
  // Subjects in the model's own order, so comparing with a list checks the order as well as the
  // content.
  QStringList listed() const {
    QStringList out;
    for (const MailMessage &m : model->entries()) out << m.subject;
    return out;
  }
  // Clicks the middle of the item through the window, so the event takes the same path as a user's
  // click and an item on top would receive it instead. The assertion ends only this helper, not
  // the test that called it.
  void click(QQuickItem *target) {
    ASSERT_TRUE(target);
    const QPointF c = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(popover->window(), Qt::LeftButton, {}, c.toPoint());
    settle();
  }
  // Searches inside one row, because names such as "linkReply" and "replyField" occur in every row
  // and a search of the whole window would give the first. The result is null if the row is not
  // there.
  QQuickItem *entryItem(const MailMessage &m, const QString &name) const {
    return findItem(item("entry-" + m.id), name);
  }
  // A change of stored mail, as the engine announces it.
  void revise() {
    // Read before the change is scheduled, so the wait below cannot miss it: it ends once the
    // revision has moved past this value, however soon that happens.
    const qint64 before = engine->revision();
    engine->scheduleChange();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->revision() > before; }, 60000));
    settle();
  }

  // Members are destroyed in reverse order of declaration, the popover first and the store last.
  // Keep this order in step with SetUp(), so that nothing outlives what it points to.
  std::unique_ptr<MailStore> store;
  std::unique_ptr<MailEngine> engine;
  std::unique_ptr<AppState> app;
  std::unique_ptr<MainWindow> main;
  std::unique_ptr<MenuBarModel> model;
  std::unique_ptr<MenuBarPopover> popover;
};

TEST_F(MenuBarPopoverTest, Cases) {
  struct Case {
    const char *name;
    std::function<void(MenuBarPopoverTest &)> run;
  };
  // The lambdas capture nothing and get the fixture as an argument, so they work on whatever
  // objects SetUp() made last.
  const QList<Case> cases = {
      {"smart inbox on: the important view; off: all inboxes",
       [](MenuBarPopoverTest &t) {
         t.put("a", 1, "Important one", 5, false);
         t.put("b", 2, "Other one", 4, false, MailCategory::other);
         t.show();
         EXPECT_EQ(t.listed(), QStringList{"Important one"});
         // No revise() follows: the change of the preference alone must reach the open list.
         // "Other one" is 4 minutes old and "Important one" 5, so the newer comes first once both
         // are listed.
         Prefs::shared().setSmartInbox(false);
         settle();
         EXPECT_EQ(t.listed(), (QStringList{"Other one", "Important one"}));
         // "Mark All as Read" takes the same view.
         t.click(t.item("markAllRead"));
         t.revise();
         EXPECT_TRUE(t.listed().isEmpty());
         EXPECT_TRUE(t.item("caughtUp")->isVisible());
       }},
      {"an unread older message lists its conversation; a read conversation is not listed",
       [](MenuBarPopoverTest &t) {
         t.put("trip", 1, "Trip", 60, false);
         // The newest message is read and the older one unread. The conversation still counts as
         // unread, and its row shows the newest message, hence "Re: Trip" and not "Trip".
         t.put("trip", 2, "Re: Trip", 5, true);
         t.put("done", 3, "All read", 10, true);
         t.show();
         EXPECT_EQ(t.listed(), QStringList{"Re: Trip"});
       }},
      {"41 unread show 40",
       [](MenuBarPopoverTest &t) {
         // Message i is 100 - i minutes old: "Unread 1" is 99 minutes old and "Unread 41" is 59.
         // The one to fall out of the list must therefore be "Unread 1". Each has a thread of its
         // own, so none are joined into one row.
         for (int i = 1; i <= 41; ++i) t.put(QString("t%1").arg(i), i, QString("Unread %1").arg(i), 100 - i, false);
         t.show();
         EXPECT_EQ(t.model->rowCount(), 40);
         EXPECT_FALSE(t.listed().contains("Unread 1")) << "the oldest falls outside the 40 newest";
       }},
      {"no pins: no strip; a pin without unread mail has no badge",
       [](MenuBarPopoverTest &t) {
         t.put("a", 1, "From Dana", 5, false, MailCategory::important, "dana@example.test");
         t.show();
         EXPECT_FALSE(t.item("pinStrip")->isVisible());
         // Dana has one unread message and Erin has no mail at all, so the two pins cover a badge
         // shown and a badge hidden.
         ASSERT_TRUE(t.store->mergePin("dana@example.test", QString("Dana Scully")));
         ASSERT_TRUE(t.store->mergePin("erin@example.test", QString("Erin")));
         t.revise();
         EXPECT_TRUE(t.item("pinStrip")->isVisible());
         QQuickItem *dana = t.item("pin-dana@example.test");
         QQuickItem *erin = t.item("pin-erin@example.test");
         ASSERT_TRUE(dana && erin);
         EXPECT_TRUE(findItem(dana, "pinBadge")->isVisible());
         EXPECT_FALSE(findItem(erin, "pinBadge")->isVisible());
         // The pin holds the full name "Dana Scully"; the strip's short name is its first word.
         EXPECT_EQ(t.model->pins().value(0).toMap().value("shortName").toString(), "Dana");
       }},
      {"a pin's badge follows its mail while shown, and the pins stay",
       [](MenuBarPopoverTest &t) {
         MailMessage dana = t.put("a", 1, "From Dana", 5, false, MailCategory::important, "dana@example.test");
         ASSERT_TRUE(t.store->mergePin("dana@example.test", QString("Dana")));
         ASSERT_TRUE(t.store->mergePin("erin@example.test", QString("Erin")));
         t.show();
         // A QPointer turns null when its item is destroyed. That is how the test later tells a
         // pin that was updated from one that was made again under the same name.
         const QPointer<QQuickItem> danaPin = t.item("pin-dana@example.test");
         const QPointer<QQuickItem> erinPin = t.item("pin-erin@example.test");
         ASSERT_TRUE(danaPin && erinPin);
         // Gives the text of the badge's first child, or an empty string when the badge is hidden
         // or absent, so "no badge" can be compared like a count.
         const auto badge = [](QQuickItem *pin) {
           QQuickItem *b = findItem(pin, "pinBadge");
           return b && b->isVisible() ? b->childItems().value(0)->property("text").toString() : QString();
         };
         EXPECT_EQ(badge(danaPin), "1");
         EXPECT_EQ(badge(erinPin), "");
         // Dana's read elsewhere, two from Erin (one conversation), one read.
         dana.seen = true;
         t.store->upsertMessages(dana);
         t.put("e", 2, "From Erin", 4, false, MailCategory::important, "erin@example.test");
         t.put("e", 3, "Re: From Erin", 3, false, MailCategory::important, "erin@example.test");
         t.put("f", 4, "Erin again", 2, true, MailCategory::important, "erin@example.test");
         t.revise();
         EXPECT_EQ(badge(danaPin), "");
         // Erin has three messages here, but the two unread ones share thread "e" and the third is
         // read. The badge counts unread conversations, so it says 1 and not 2 or 3.
         EXPECT_EQ(badge(erinPin), "1");
         EXPECT_EQ(t.model->pins().value(1).toMap().value("unread").toInt(), 1);
         ASSERT_TRUE(danaPin && erinPin) << "a change of counts made the pins again";
         // The same name must lead to the same object; a new pin put beside the old one would pass
         // the null check above but not this.
         EXPECT_EQ(t.item("pin-dana@example.test"), danaPin.data());
         // One pin fewer: nothing is left of it, and the other stays as it was.
         ASSERT_TRUE(t.store->unpin("dana@example.test"));
         t.revise();
         EXPECT_EQ(t.item("pin-dana@example.test"), nullptr);
         EXPECT_EQ(t.item("pin-erin@example.test"), erinPin.data());
         EXPECT_EQ(badge(erinPin), "1");
       }},
      {"a pin opens its mailbox in the main window and closes the popover",
       [](MenuBarPopoverTest &t) {
         ASSERT_TRUE(t.store->mergePin("dana@example.test", QString("Dana")));
         t.show();
         t.click(t.item("pin-dana@example.test"));
         EXPECT_EQ(t.app->mailbox(), Mailbox::person("dana@example.test"));
         EXPECT_FALSE(t.popover->isShown());
       }},
      {"Reply on a second entry moves the field there and clears it",
       [](MenuBarPopoverTest &t) {
         const MailMessage first = t.put("a", 1, "First", 10, false);
         const MailMessage second = t.put("b", 2, "Second", 5, false);
         t.show();
         t.click(t.entryItem(first, "linkReply"));
         EXPECT_EQ(t.model->replyingTo(), first.id);
         EXPECT_TRUE(t.entryItem(first, "quickReply")->isVisible());
         // Set through the model, so that there is text which must be gone once the field moves to
         // the other entry.
         t.model->setReply("half a thought");
         t.click(t.entryItem(second, "linkReply"));
         EXPECT_EQ(t.model->replyingTo(), second.id);
         EXPECT_EQ(t.model->reply(), "");
         EXPECT_FALSE(t.entryItem(first, "quickReply")->isVisible());
         EXPECT_TRUE(t.entryItem(second, "quickReply")->isVisible());
         // Closing and opening again keeps the open field and its text.
         t.model->setReply("kept");
         // The popover is shown at this point, so toggle() hides it. The state has to survive in
         // the model while the window is away.
         t.popover->toggle(QRect(), QPoint(10, 10));
         EXPECT_FALSE(t.popover->isShown());
         t.show();
         EXPECT_EQ(t.model->replyingTo(), second.id);
         // Read from the field on screen and not from the model, which shows that the reopened
         // field takes its text back from the model.
         EXPECT_EQ(t.entryItem(second, "replyField")->property("text").toString(), "kept");
       }},
      {"blanks: Send is off and Return sends nothing",
       [](MenuBarPopoverTest &t) {
         const MailMessage m = t.put("a", 1, "First", 10, false);
         t.show();
         t.click(t.entryItem(m, "linkReply"));
         QQuickItem *field = t.entryItem(m, "replyField");
         ASSERT_TRUE(field);
         field->forceActiveFocus();
         typeInto(t.popover->window(), "   ");
         // Shift+Return must not send. The space typed after it shows that the field is still open
         // and still takes input.
         QTest::keyClick(t.popover->window(), Qt::Key_Return, Qt::ShiftModifier);
         typeInto(t.popover->window(), " ");
         settle();
         EXPECT_TRUE(t.model->reply().trimmed().isEmpty());
         // Guards the checks around it: if the keys had not reached the field, the reply would be
         // empty and Send would be off for the wrong reason.
         EXPECT_FALSE(t.model->reply().isEmpty());
         EXPECT_FALSE(t.entryItem(m, "sendButton")->isEnabled());
         QTest::keyClick(t.popover->window(), Qt::Key_Return);
         settle();
         EXPECT_EQ(t.model->replyingTo(), m.id) << "Return closed the field";
         EXPECT_FALSE(t.store->message(m.id)->seen);
         EXPECT_TRUE(t.store->outbox().isEmpty());
       }},
      {"a failed quick reply keeps its text, leaves the message unread and says why",
       [](MenuBarPopoverTest &t) {
         // The application's accounts do not hold it: the reply has no sender.
         const MailMessage m = t.put("a", 1, "Orphan", 10, false);
         t.show();
         t.click(t.entryItem(m, "linkReply"));
         t.entryItem(m, "replyField")->forceActiveFocus();
         typeInto(t.popover->window(), "On my way");
         QTest::keyClick(t.popover->window(), Qt::Key_Return);
         settle();
         EXPECT_EQ(t.model->replyingTo(), m.id);
         EXPECT_EQ(t.model->reply(), "On my way");
         // Sending failed, so the message must not count as answered: its seen flag changes only
         // along with a reply that was queued, as the next case shows.
         EXPECT_FALSE(t.store->message(m.id)->seen);
         QQuickItem *failure = t.entryItem(m, "replyFailure");
         ASSERT_TRUE(failure);
         EXPECT_TRUE(failure->isVisible());
         EXPECT_EQ(failure->property("text").toString(), "The account of this message is no longer set up.");
       }},
      {"a quick reply is queued, the message marked read and the field closed",
       [](MenuBarPopoverTest &t) {
         const MailMessage m = t.put("a", 1, "Lunch?", 10, false);
         const Account a = account();
         ComposeContext context;
         // Holds the account by value, so the lookup does not depend on the local variable. An
         // unknown id gives nullopt. With this context the reply has a sender; the case before
         // sets none and fails for that reason.
         context.account = [a](const QString &id) { return id == a.id ? std::optional<Account>(a) : std::nullopt; };
         context.engine = t.engine.get();
         context.store = t.store.get();
         t.model->setComposeContext(context);
         t.show();
         t.click(t.entryItem(m, "linkReply"));
         t.entryItem(m, "replyField")->forceActiveFocus();
         typeInto(t.popover->window(), "Yes, at noon");
         // Sends with the button, where the failing case uses Return, so both ways of sending are
         // covered.
         t.click(t.entryItem(m, "sendButton"));
         EXPECT_EQ(t.model->replyingTo(), "");
         EXPECT_EQ(t.model->reply(), "");
         EXPECT_TRUE(t.store->message(m.id)->seen);
         EXPECT_EQ(t.store->outbox().size(), 1);
         t.revise();
         EXPECT_TRUE(t.listed().isEmpty()) << "a read message leaves the list";
       }},
      {"subjects, names and snippets are plain text: no request leaves",
       [](MenuBarPopoverTest &t) {
         // Listens on a free port that the system picks. The markup below names this port, so an
         // attempt to load the image shows up as a connection here.
         QTcpServer counting;
         ASSERT_TRUE(counting.listen(QHostAddress::LocalHost));
         int requests = 0;
         QObject::connect(&counting, &QTcpServer::newConnection, [&] {
           // One signal may stand for several waiting connections, so the loop takes them until
           // none is left; otherwise the count could be too low.
           while (QTcpSocket *s = counting.nextPendingConnection()) {
             ++requests;
             s->close();
           }
         });
         const QString markup = QString("<img src=http://127.0.0.1:%1/x>").arg(counting.serverPort());
         const MailMessage m = t.put("a", 1, markup, 10, false, MailCategory::important, "carol@example.test",
                                     [&](MailMessage &msg) {
                                       msg.from.name = markup;
                                       msg.snippet = markup;
                                     });
         t.show();
         for (const char *name : {"subject", "sender", "snippet"}) {
           SCOPED_TRACE(name);
           QQuickItem *text = t.entryItem(m, name);
           ASSERT_TRUE(text);
           EXPECT_EQ(text->property("text").toString(), markup);
           EXPECT_EQ(text->property("textFormat").toInt(), 0) << "not plain text";  // Text.PlainText
         }
         // A load would start some time after the text is shown. Without this wait a count of zero
         // would prove nothing.
         QTest::qWait(500);
         EXPECT_EQ(requests, 0);
       }},
      {"a change keeps the entries that stay: their rows are not made again",
       [](MenuBarPopoverTest &t) {
         const MailMessage first = t.put("a", 1, "First", 10, false);
         MailMessage second = t.put("b", 2, "Second", 5, false);
         t.show();
         // Holds the row of the message that stays through both changes, first a removal and then
         // an insertion above it.
         const QPointer<QQuickItem> kept = t.item("entry-" + first.id);
         ASSERT_TRUE(kept);
         second.seen = true;
         t.store->upsertMessages(second);
         t.revise();
         EXPECT_EQ(t.listed(), QStringList{"First"});
         t.put("c", 3, "Third", 1, false);
         t.revise();
         EXPECT_EQ(t.listed(), (QStringList{"Third", "First"}));
         // First that the old row was not destroyed, then that the name still leads to it and not
         // to a second row.
         EXPECT_TRUE(kept) << "the kept entry's row was made again";
         EXPECT_EQ(t.item("entry-" + first.id), kept.data());
       }},
      {"rebuilt on each change only while shown; a hidden popover catches up when shown",
       [](MenuBarPopoverTest &t) {
         t.put("a", 1, "First", 10, false);
         t.show();
         // The count so far is the baseline, as opening the popover may itself rebuild. From here
         // one change while shown adds 1, five while hidden add 0, and showing again adds 1 for
         // all five together, which makes the baseline plus 2.
         const int shownRebuilds = t.model->rebuilds();
         t.revise();
         EXPECT_EQ(t.model->rebuilds(), shownRebuilds + 1);
         t.popover->toggle(QRect(), QPoint(10, 10));
         ASSERT_FALSE(t.popover->isShown());
         t.put("b", 2, "Second", 5, false);
         for (int i = 0; i < 5; ++i) t.revise();
         EXPECT_EQ(t.model->rebuilds(), shownRebuilds + 1) << "rebuilt while hidden";
         t.show();
         EXPECT_EQ(t.model->rebuilds(), shownRebuilds + 2);
         EXPECT_EQ(t.listed(), (QStringList{"Second", "First"}));
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // GoogleTest calls these once per TEST_F, not once per row of the table, so the loop does it
    // by hand. The first round throws away the set that the framework has just made.
    TearDown();
    SetUp();
    c.run(*this);
    // A case may end with the popover shown or hidden, and toggle() on a hidden one would open it.
    if (popover->isShown()) popover->toggle(QRect(), QPoint());
  }
}

// Pictures of the popover for a person to look at, light and dark, at text
// scales 1.0 and 1.25: caught up, with pins and badges, and with a quick
// reply open. Each must show its canvas in the look's tone and readable text.
TEST_F(MenuBarPopoverTest, Screenshots) {
  struct Shot {
    const char *state;
    AppearanceMode look;
    double scale;
  };
  QList<Shot> shots;
  // Three states, two looks and two scales make 12 pictures. A scale of 1.0 is written as "1", so
  // the files are named like popover-pins-dark-1 and popover-pins-dark-1.25.
  for (const char *state : {"caught-up", "pins", "reply"})
    for (AppearanceMode look : {AppearanceMode::light, AppearanceMode::dark})
      for (double scale : {1.0, 1.25}) shots.append({state, look, scale});
  for (const Shot &s : shots) {
    const QString name = QString("popover-%1-%2-%3")
                             .arg(s.state, s.look == AppearanceMode::dark ? "dark" : "light", QString::number(s.scale));
    SCOPED_TRACE(name.toStdString());
    // The look and the scale are set while no window exists, so that the new one is built with
    // them from the start and is not caught halfway through a change.
    TearDown();
    Prefs::shared().setAppearance(s.look);
    Prefs::shared().setTextScale(s.scale);
    SetUp();
    const QString state = s.state;
    QString textItem = "caughtUp";
    if (state != "caught-up") {
      const MailMessage first = put("a", 1, "Dinner on Friday", 12, false, MailCategory::important, "dana@example.test");
      put("b", 2, "Quarterly figures", 30, false);
      put("c", 3, "Photos from the trip", 90, false, MailCategory::important, "erin@example.test");
      // Dana has an unread message and Frank has none, so the picture holds a pin with a badge and
      // one without; the end of the loop checks both.
      ASSERT_TRUE(store->mergePin("dana@example.test", QString("Dana Scully")));
      ASSERT_TRUE(store->mergePin("frank@example.test", QString("Frank")));
      show();
      textItem = "entry-" + first.id;
      if (state == "reply") {
        click(entryItem(first, "linkReply"));
        entryItem(first, "replyField")->forceActiveFocus();
        typeInto(popover->window(), "Friday suits me");
        settle();
      }
    } else {
      show();
    }
    const QImage shot = popover->window()->grabWindow();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(test::shotDir() + "/" + name + ".png"));
    EXPECT_GT(test::distinctColours(shot), 12) << "a blank popover";
    // The colour with the most pixels over the whole picture is taken as the canvas. Lightness
    // runs from 0 to 255, so the two limits leave a wide band in the middle that fits neither
    // look.
    const QColor canvas = test::commonColour(shot, shot.rect());
    if (s.look == AppearanceMode::dark) EXPECT_LT(canvas.lightness(), 80) << canvas.name().toStdString();
    else EXPECT_GT(canvas.lightness(), 200) << canvas.name().toStdString();
    // The text of the first entry (or of the caught-up note) stands out from
    // what it sits on.
    QQuickItem *text = item(textItem);
    ASSERT_TRUE(text);
    // Cut to the picture, so that no pixel outside it is read when the item reaches past the edge.
    // Scene coordinates serve as pixel coordinates, which needs one pixel per scene unit.
    const QRect area = text->mapRectToScene(QRectF(0, 0, text->width(), text->height())).toRect() & shot.rect();
    const QColor under = test::commonColour(shot, area);
    // A colour has a contrast of 1 with itself, so this is the lowest possible start. The loop
    // keeps the best pixel and not the average, as the edges of letters blend into the background
    // and would pull an average down.
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        best = std::max(best, test::contrastRatio(shot.pixelColor(x, y), under));
    EXPECT_GE(best, 4.5) << "no readable text on " << under.name().toStdString();
    if (state != "caught-up") {
      EXPECT_TRUE(findItem(item("pin-dana@example.test"), "pinBadge")->isVisible());
      EXPECT_FALSE(findItem(item("pin-frank@example.test"), "pinBadge")->isVisible());
    }
  }
  // The look and the scale are shared by the whole process and must not reach later tests. SetUp()
  // follows so that the framework's own TearDown() finds a complete set again.
  TearDown();
  Prefs::shared().setAppearance(AppearanceMode::system);
  Prefs::shared().setTextScale(1.0);
  SetUp();
}

// Where the popover opens: under the icon when the host says where it is,
// else at the pointer, always inside the screen.
TEST(MenuBarPopoverPlace, InsideTheScreen) {
  const QRect screen(0, 0, 1280, 800);
  const QSize size(380, 520);
  // An empty icon means that the host does not tell where it is, and only then does the pointer
  // count; the rows with an icon leave the pointer at its default.
  struct Row {
    const char *name;
    QRect icon;
    QPoint pointer;
    QPoint expected;
  };
  // Under an icon the popover is centred, then pushed inside: at the top right the centre is x
  // 1261, less half the width 1071, and the edge allows 1280 - 380 = 900. At the bottom, 800 + 520
  // does not fit, so it goes above at 776 - 520 = 256. QRect::center() rounds down, so x is 611 -
  // 190 = 421.
  const QList<Row> rows = {
      {"icon at the top right: below it, inside the right edge", QRect(1250, 0, 24, 24), {}, QPoint(900, 24)},
      {"icon at the bottom: above it", QRect(600, 776, 24, 24), {}, QPoint(421, 256)},
      {"no icon geometry, pointer top left", QRect(), QPoint(5, 5), QPoint(5, 5)},
      {"pointer top right", QRect(), QPoint(1275, 3), QPoint(895, 3)},
      {"pointer bottom left", QRect(), QPoint(2, 798), QPoint(2, 278)},
      {"pointer bottom right", QRect(), QPoint(1279, 799), QPoint(899, 279)},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    // At the pointer it flips to the other side instead of sliding along the edge: from 1279, 799
    // it opens at 1279 - 380 = 899 and 799 - 520 = 279. Sliding would give 900 and 280.
    const QPoint at = MenuBarPopover::place(r.icon, r.pointer, size, screen);
    EXPECT_EQ(at, r.expected);
    // Checks the whole rectangle and not just its corner. At x 900 the last column is 900 + 380 -
    // 1 = 1279, which is still inside a screen 1280 wide.
    EXPECT_TRUE(screen.contains(QRect(at, size)));
  }
}

}  // namespace
