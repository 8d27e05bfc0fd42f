// The thread view's state over a real store and engine, with an account
// actor that answers body fetches only when the test says so: bodies come
// newest first and one at a time, a conversation with unread mail is marked
// read after the pause, leaving early marks it read at once and fetches
// nothing, a late body of a conversation that was left lands nowhere, and a
// body that cannot be fetched shows its error in its own card alone.
#include "engine/account_sync_handle.h"
#include "engine/mail_engine.h"
#include "protocols/mail_net_error.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "support/test_env.h"
#include "ui/thread/thread_view_state.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using namespace quirn;
using namespace quirn::test;

namespace {

QFuture<void> done() {
  QPromise<void> p;
  p.start();
  p.finish();
  return p.future();
}

// Holds every body fetch until the test answers it.
class HeldSync : public AccountSyncHandle {
 public:
  QStringList asked;  // message ids, in the order they were fetched
  QHash<QString, std::shared_ptr<QPromise<QByteArray>>> open;

  void start() override {}
  void stop() override {}
  void poke() override {}
  void syncNow(const QString &) override {}
  QFuture<void> moveToRole(const QList<MailMessage> &, std::optional<FolderRole>, std::optional<QString>) override {
    return done();
  }
  QFuture<void> setServerFlag(const QList<MailMessage> &, const QString &, bool) override { return done(); }
  QFuture<void> setServerLabel(const QList<MailMessage> &, const QString &, bool) override { return done(); }
  QFuture<void> deleteMessages(const QList<MailMessage> &) override { return done(); }
  QFuture<QStringList> serverSearch(const QString &, int) override {
    QPromise<QStringList> p;
    p.start();
    p.finish();
    return p.future();
  }
  QFuture<QByteArray> fetchRawMessage(const MailMessage &message) override {
    asked << message.id;
    auto p = std::make_shared<QPromise<QByteArray>>();
    p->start();
    open.insert(message.id, p);
    return p->future();
  }

  void answer(const QString &id, const QByteArray &more = {}) {
    auto p = open.take(id);
    ASSERT_TRUE(p) << id.toStdString();
    p->addResult("From: a@example.org\r\nSubject: x\r\nContent-Type: text/plain\r\n\r\nBody of " + id.toUtf8() +
                 "\r\n" + more);
    p->finish();
  }
  void fail(const QString &id, const QString &text) {
    auto p = open.take(id);
    ASSERT_TRUE(p) << id.toStdString();
    p->setException(std::make_exception_ptr(MailNetError::server(text)));
    p->finish();
  }
};

bool waitFor(const std::function<bool()> &ok) { return QTest::qWaitFor(ok, 60000); }

class ThreadViewStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    account_.id = "acc";
    account_.email = "me@example.com";
    engine_.setStore(&store_);
    engine_.setBadgeBus(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
    engine_.setSleepBus(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
    engine_.setAccounts({account_});
    engine_.addSyncer(account_.id, sync_);
  }
  void TearDown() override { engine_.stopSync(account_.id); }

  // A conversation of `seen.size()` messages, oldest first, a minute apart.
  QList<MailMessage> put(const QString &thread, const QList<bool> &seen) {
    QList<MailMessage> out;
    for (int i = 0; i < seen.size(); ++i) {
      MailMessage m;
      m.id = thread + "-" + QString::number(i + 1);
      m.account = account_.id;
      m.folder = "INBOX";
      m.uid = ++uid_;
      m.threadID = thread;
      m.subject = "Plans";
      m.from = {QString("Bo"), "bo@example.net"};
      m.snippet = "Hello";
      m.seen = seen[i];
      m.date = QDateTime(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC).addSecs(60 * i);
      out << m;
    }
    EXPECT_TRUE(store_.upsertMessages(out));
    return out;
  }

  std::unique_ptr<ThreadViewState> view(const QString &thread) {
    auto v = std::make_unique<ThreadViewState>(engine_, app_, Prefs::shared());
    v->setThreadID(thread);
    return v;
  }

  bool seenInStore(const QString &id) { return store_.message(id).value_or(MailMessage{}).seen; }

  Account account_;
  MailStore store_{freshDir("thread-view-state") + "/mail.sqlite"};
  MailEngine engine_;
  AppState app_{Prefs::shared()};
  std::shared_ptr<HeldSync> sync_ = std::make_shared<HeldSync>();
  qint64 uid_ = 100;
};

TEST_F(ThreadViewStateTest, BodiesComeNewestFirstOneAtATime) {
  put("t", {true, true, true});
  auto v = view("t");
  QSignalSpy loaded(v.get(), &ThreadViewState::bodyLoaded);
  QSignalSpy read(v.get(), &ThreadViewState::markedRead);
  v->load();
  // A read conversation has no pause: the newest is asked for at once.
  ASSERT_TRUE(waitFor([&] { return sync_->asked.size() == 1; }));
  for (const QString &id : {QString("t-3"), QString("t-2"), QString("t-1")}) {
    SCOPED_TRACE(id.toStdString());
    ASSERT_EQ(sync_->asked.last(), id);
    QTest::qWait(50);
    EXPECT_EQ(sync_->open.size(), 1) << "one fetch at a time";
    sync_->answer(id);
    ASSERT_TRUE(waitFor([&] { return !loaded.isEmpty() && loaded.last().at(0).toString() == id; }));
    ASSERT_TRUE(v->content()->parsedFor(id));
    EXPECT_EQ(v->content()->parsedFor(id)->text.value_or("").trimmed(), "Body of " + id);
    if (id != "t-1") {
      ASSERT_TRUE(waitFor([&] { return sync_->asked.size() == loaded.size() + 1; }));
    }
  }
  EXPECT_EQ(sync_->asked, QStringList({"t-3", "t-2", "t-1"}));
  EXPECT_EQ(read.size(), 0) << "nothing to mark read";
  // Only the newest card is open.
  ConversationCards *cards = v->cards();
  ASSERT_EQ(cards->count(), 3);
  EXPECT_FALSE(cards->isExpanded(0));
  EXPECT_FALSE(cards->isExpanded(1));
  EXPECT_TRUE(cards->isExpanded(2));
}

// The next fetch goes out while a body is parsed, and a small body parsed
// before a large newer one still shows after it.
TEST_F(ThreadViewStateTest, TheNextBodyIsFetchedWhileOneIsParsedAndBodiesShowNewestFirst) {
  put("t", {true, true, true});
  auto v = view("t");
  QStringList shown;
  QList<qsizetype> askedWhenShown;
  QObject::connect(v.get(), &ThreadViewState::bodyLoaded, [&](const QString &id) {
    shown << id;
    askedWhenShown << sync_->asked.size();
  });
  QSignalSpy finished(v.get(), &ThreadViewState::loadFinished);
  v->load();
  ASSERT_TRUE(waitFor([&] { return sync_->asked.size() == 1; }));
  // Long enough that its parse ends well after the next small one's.
  QByteArray large;
  for (int i = 0; i < 200000; ++i) large += "a line of the newest message's long body, number " + QByteArray::number(i) + "\r\n";
  sync_->answer("t-3", large);
  ASSERT_TRUE(waitFor([&] { return sync_->asked.size() == 2; }));
  EXPECT_EQ(sync_->open.size(), 1) << "one fetch at a time";
  sync_->answer("t-2");
  ASSERT_TRUE(waitFor([&] { return sync_->asked.size() == 3; }));
  sync_->answer("t-1");
  ASSERT_TRUE(waitFor([&] { return finished.size() == 1; }));
  EXPECT_EQ(shown, QStringList({"t-3", "t-2", "t-1"}));
  ASSERT_FALSE(askedWhenShown.isEmpty());
  EXPECT_GE(askedWhenShown.first(), 2) << "the second fetch waited for the first body to show";
  EXPECT_EQ(sync_->asked, QStringList({"t-3", "t-2", "t-1"}));
  ASSERT_TRUE(v->content()->parsedFor("t-3"));
  EXPECT_TRUE(v->content()->parsedFor("t-3")->text.value_or("").startsWith("Body of t-3"));
}

TEST_F(ThreadViewStateTest, UnreadMailOpensItsCardsAndIsMarkedReadAfterThePause) {
  put("t", {true, false, true});
  auto v = view("t");
  QSignalSpy read(v.get(), &ThreadViewState::markedRead);
  v->load();
  ConversationCards *cards = v->cards();
  ASSERT_EQ(cards->count(), 3);
  EXPECT_FALSE(cards->isExpanded(0));
  EXPECT_TRUE(cards->isExpanded(1));
  EXPECT_TRUE(cards->isExpanded(2));
  // The newest card stays open when toggled; its toggle still counts.
  cards->toggle(2);
  EXPECT_TRUE(cards->isExpanded(2));
  EXPECT_TRUE(cards->expandedIDs().contains("t-3"));
  cards->toggle(2);

  EXPECT_TRUE(v->markReadPending());
  EXPECT_FALSE(seenInStore("t-2"));
  EXPECT_TRUE(sync_->asked.isEmpty()) << "bodies come after the pause";
  ASSERT_TRUE(waitFor([&] { return read.size() == 1; }));
  EXPECT_TRUE(seenInStore("t-2"));
  ASSERT_TRUE(waitFor([&] { return sync_->asked.size() == 1; }));
  EXPECT_EQ(sync_->asked.first(), "t-3");
  // The row's read state arrives in the cards; the open set is kept.
  ASSERT_TRUE(waitFor([&] {
    const auto *m = cards->data(cards->index(1), ConversationCards::MessageRole).value<CardMessage *>();
    return m && m->message().seen;
  }));
  EXPECT_TRUE(cards->isExpanded(1));
}

TEST_F(ThreadViewStateTest, LeavingDuringThePauseMarksReadAtOnceAndFetchesNothing) {
  struct Case {
    const char *name;
    bool destroy;
  };
  const Case cases[] = {{"left", false}, {"view gone", true}};
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString thread = "t" + QString::number(++n);
    put(thread, {true, false, true});
    auto v = view(thread);
    v->load();
    ASSERT_TRUE(v->markReadPending());
    if (c.destroy)
      v.reset();
    else
      v->leave();
    EXPECT_TRUE(seenInStore(thread + "-2")) << "marked read at once";
    QTest::qWait(ThreadViewState::kReadDelayMs * 3);
    EXPECT_TRUE(sync_->asked.isEmpty());
    if (v) {
      EXPECT_FALSE(v->markReadPending());
    }
  }
}

TEST_F(ThreadViewStateTest, ALateBodyOfAConversationLeftLandsNowhere) {
  struct Case {
    const char *name;
    bool destroy;
  };
  const Case cases[] = {{"left", false}, {"view gone", true}};
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString a = "a" + QString::number(++n);
    const QString b = "b" + QString::number(n);
    put(a, {true, true});
    put(b, {true});
    sync_->asked.clear();
    auto first = view(a);
    first->load();
    ASSERT_TRUE(waitFor([&] { return sync_->asked == QStringList{a + "-2"}; }));
    // The user moves on to B while A's newest body is still on its way.
    if (c.destroy)
      first.reset();
    else
      first->leave();
    auto second = view(b);
    QSignalSpy loadedB(second.get(), &ThreadViewState::bodyLoaded);
    second->load();
    ASSERT_TRUE(waitFor([&] { return sync_->asked.contains(b + "-1"); }));
    sync_->answer(a + "-2");
    sync_->answer(b + "-1");
    ASSERT_TRUE(waitFor([&] { return loadedB.size() == 1; }));
    QTest::qWait(100);
    EXPECT_FALSE(second->content()->parsedFor(a + "-2"));
    EXPECT_EQ(second->cards()->rowOf(a + "-2"), -1);
    if (first) {
      EXPECT_FALSE(first->content()->parsedFor(a + "-2")) << "the left view takes no body";
    }
    EXPECT_FALSE(sync_->asked.contains(a + "-1")) << "no further fetch for A";
  }
}

TEST_F(ThreadViewStateTest, ABodyThatCannotBeFetchedShowsItsErrorInItsOwnCard) {
  put("t", {true, true, true});
  auto v = view("t");
  QSignalSpy finished(v.get(), &ThreadViewState::loadFinished);
  v->load();
  ASSERT_TRUE(waitFor([&] { return sync_->asked.size() == 1; }));
  sync_->answer("t-3");
  ASSERT_TRUE(waitFor([&] { return sync_->asked.size() == 2; }));
  sync_->fail("t-2", "This message is no longer on the server.");
  ASSERT_TRUE(waitFor([&] { return sync_->asked.size() == 3; }));
  sync_->answer("t-1");
  ASSERT_TRUE(waitFor([&] { return finished.size() == 1; }));

  ConversationCards *cards = v->cards();
  const auto error = [&](int row) { return cards->data(cards->index(row), ConversationCards::LoadErrorRole).toString(); };
  const auto body = [&](int row) {
    return cards->data(cards->index(row), ConversationCards::BodyRole).value<CardBody *>();
  };
  EXPECT_EQ(error(0), "");
  EXPECT_EQ(error(1), "This message is no longer on the server.");
  EXPECT_EQ(error(2), "");
  EXPECT_NE(body(0), nullptr);
  EXPECT_EQ(body(1), nullptr);
  EXPECT_NE(body(2), nullptr);
}

TEST_F(ThreadViewStateTest, CardsFollowTheStoredMail) {
  const QList<MailMessage> rows = put("t", {true, true});
  auto v = view("t");
  v->load();
  ConversationCards *cards = v->cards();
  ASSERT_EQ(cards->count(), 2);
  const auto flagged = [&](int row) {
    const auto *m = cards->data(cards->index(row), ConversationCards::MessageRole).value<CardMessage *>();
    return m && m->message().flagged;
  };
  ASSERT_TRUE(store_.run("UPDATE messages SET flagged=1 WHERE id=?", {MailStore::Value::text(rows[0].id)}));
  engine_.scheduleChange();
  EXPECT_TRUE(waitFor([&] { return flagged(0); }));
  EXPECT_FALSE(flagged(1));

  // A reply joins the conversation.
  MailMessage reply = rows[1];
  reply.id = "t-9";
  reply.uid = 999;
  reply.date = reply.date.addSecs(600);
  ASSERT_TRUE(store_.upsertMessages(reply));
  engine_.scheduleChange();
  EXPECT_TRUE(waitFor([&] { return cards->count() == 3; }));
  EXPECT_EQ(v->newestID(), "t-9");

  // The parent, stored later, joins the conversation under its own key: the
  // open view goes on with every message.
  MailMessage parent = rows[0];
  parent.id = "t-0";
  parent.uid = 50;
  parent.threadID = "p";
  parent.date = parent.date.addSecs(-600);
  ASSERT_TRUE(store_.upsertMessages(parent));
  ASSERT_TRUE(store_.run("UPDATE messages SET thread_id='p' WHERE thread_id='t'"));
  engine_.scheduleChange();
  EXPECT_TRUE(waitFor([&] { return cards->count() == 4; }));
  EXPECT_EQ(v->threadID(), "p");
  EXPECT_EQ(v->newestID(), "t-9");
}

}  // namespace

namespace {

// The toolbar's read and star toggles act on the opened message as stored
// now, not as it was when the view opened (it is marked read meanwhile).
TEST_F(ThreadViewStateTest, TogglesActOnTheRowAsStoredNow) {
  struct Case {
    const char *name;
    std::function<void(ThreadActions &)> toggle;
    std::function<bool(const MailMessage &)> flag;
    int storedRow;  // the message that carries the flag
    bool afterOne;
    bool afterTwo;
  };
  // The star sits on the conversation's newest message.
  const Case cases[] = {
      {"read toggle after the read marking", [](ThreadActions &a) { a.toggleRead(); },
       [](const MailMessage &m) { return m.seen; }, 1, false, true},
      {"star twice", [](ThreadActions &a) { a.toggleStar(); }, [](const MailMessage &m) { return m.flagged; }, 2, true,
       false},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString thread = "r" + QString::number(++n);
    const QList<MailMessage> rows = put(thread, {true, false, true});
    auto v = view(thread);
    QSignalSpy read(v.get(), &ThreadViewState::markedRead);
    // Opened from the list on the unread middle message.
    v->setRow(rows[1]);
    v->load();
    ASSERT_TRUE(waitFor([&] { return read.size() == 1; }));
    ASSERT_TRUE(waitFor([&] { return v->content()->row().seen; }));
    const QString id = rows[c.storedRow].id;
    const auto stored = [&] { return c.flag(store_.message(id).value_or(MailMessage{})); };
    const auto shown = [&] {
      return c.storedRow == 1 ? c.flag(v->content()->row()) : v->actions()->starred();
    };
    c.toggle(*v->actions());
    EXPECT_TRUE(waitFor([&] { return stored() == c.afterOne && shown() == c.afterOne; }));
    c.toggle(*v->actions());
    EXPECT_TRUE(waitFor([&] { return stored() == c.afterTwo && shown() == c.afterTwo; }));
    engine_.setToast(std::nullopt);
  }
}

}  // namespace

namespace {

// A quick-reply request from the main window's menu or keys focuses the
// quick reply of the view showing the current message's conversation, and
// no other: not a conversation window's, nor that of a view already left for
// another (its host deletes it a little later, and the user may have come
// back to the same conversation meanwhile).
TEST_F(ThreadViewStateTest, AQuickReplyRequestFocusesTheQuickReplyOfItsConversationOnly) {
  const QList<MailMessage> shown = put("q", {true});
  const QList<MailMessage> other = put("o", {true});
  struct Case {
    const char *name;
    bool standalone;
    bool left;
    MailMessage current;
    bool focused;
  };
  const Case cases[] = {
      {"the reading pane of the current conversation", false, false, shown[0], true},
      {"a conversation window", true, false, shown[0], false},
      {"another conversation is current", false, false, other[0], false},
      {"a view left, its conversation current again", false, true, shown[0], false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    app_.setSelection({c.current.id});
    app_.setOpenedOutside(c.current);
    auto v = view("q");
    v->setStandalone(c.standalone);
    v->load();
    if (c.left) v->leave();
    ASSERT_FALSE(v->reply()->quickFocused());
    app_.requestReply(AppState::ReplyKind::quick);
    EXPECT_EQ(v->reply()->quickFocused(), c.focused);
  }
  app_.setOpenedOutside(std::nullopt);
  app_.setSelection({});
}

}  // namespace
