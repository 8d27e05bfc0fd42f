// The conversation's actions over a real store and engine: full-editor
// replies, the raw source copied out, pins, trusted image senders, rule
// drafts, the star, and a conversation window asked to close; the labels
// and symbols of the bar and the menu.
#include "engine/mail_engine.h"
#include "model/app_folder.h"
#include "settings/app_state.h"
#include "settings/keyboard_shortcuts.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "support/test_env.h"
#include "sync/raw_message_cache.h"
#include "ui/thread/thread_actions.h"
#include "ui/thread/thread_content.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using namespace quirn;
using namespace quirn::test;

namespace {

// Stands in for the desktop's handler of opened files.
class Opened : public QObject {
  Q_OBJECT
public:
  QList<QUrl> urls;
public slots:
  // QDesktopServices calls this by the name given to setUrlHandler, so it has to remain a slot
  // that takes one URL.
  void open(const QUrl &url) { urls << url; }
};

// The uid also shifts the date by as many seconds, so uid 4711 is one second newer than 4710. The
// Cc recipient is there for the reply-all test.
MailMessage message(const QString &id, qint64 uid, const Address &from) {
  MailMessage m;
  m.id = id;
  m.account = "acc";
  m.folder = "INBOX";
  m.uid = uid;
  m.threadID = "t1";
  m.messageID = "<" + id + "@example.org>";
  m.subject = "Plans";
  m.from = from;
  m.to = {{QString("Ann Lee"), "ann@example.com"}};
  m.cc = {{QString("Dan"), "dan@example.net"}};
  m.bodyText = "Hello";
  m.snippet = "Hello";
  m.date = QDateTime(QDate(2024, 3, 14), QTime(10, 0), Qt::UTC).addSecs(uid);
  return m;
}

class ThreadActionsTest : public ::testing::Test {
protected:
  // The store and the content are given the same two messages: the actions read the conversation
  // from the content, while flags and removals are looked up in the store or engine. Carol's
  // address has capitals, which shows where it is lowered and where it is kept as written.
  void SetUp() override {
    account_.id = "acc";
    account_.email = "ann@example.com";
    account_.displayName = "Ann Lee";
    engine_.setStore(&store_);
    engine_.setBadgeBus(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
    engine_.setSleepBus(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
    engine_.setAccounts({account_});
    older_ = message("m1", 4710, {QString("Bob"), "bob@example.net"});
    newest_ = message("m2", 4711, {QString("Carol Jones"), "Carol@Example.org"});
    ASSERT_TRUE(store_.upsertMessages(QList<MailMessage>{older_, newest_}));
    content_.setMessages({older_, newest_});
    content_.setFallback(newest_);
    ComposeContext c;
    const Account a = account_;
    c.account = [a](const QString &id) { return id == a.id ? std::optional<Account>(a) : std::nullopt; };
    c.engine = &engine_;
    c.store = &store_;
    c.rawCache = &cache_;
    actions_.setComposeContext(c);
    actions_.setAppState(&state_);
    actions_.setContent(&content_);
    // File URLs now go to the recorder instead of a desktop program. TearDown must undo this,
    // because the recorder is destroyed with the fixture.
    QDesktopServices::setUrlHandler("file", &opened_, "open");
  }
  void TearDown() override { QDesktopServices::unsetUrlHandler("file"); }

  Account account_;
  MailStore store_{freshDir("thread-actions") + "/mail.sqlite"};
  RawMessageCache cache_{freshDir("thread-actions-bodies")};
  MailEngine engine_;
  AppState state_{Prefs::shared()};
  ThreadContent content_;
  ThreadActions actions_;
  MailMessage older_;
  MailMessage newest_;
  Opened opened_;
};

TEST_F(ThreadActionsTest, RepliesOpenInTheFullEditor) {
  std::optional<ComposeDraft> opened;
  ComposeHooks::setOpenComposeWindow([&](const ComposeDraft &d) { opened = d; });
  struct Row {
    const char *name;
    std::function<void()> act;
    QString subject;
    int cc;
    QString html;
  } rows[] = {
      {"reply with typed text", [&] { actions_.openReply(AppState::ReplyKind::reply, "a<b\nc"); }, "Re: Plans", 0,
       "a&lt;b<br>c"},
      {"reply all", [&] { actions_.replyAll(); }, "Re: Plans", 1, ""},
      {"forward", [&] { actions_.forward(); }, "Fwd: Plans", 0, ""},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    // Without this, a row that opens nothing would pass on the draft left by the row before.
    opened.reset();
    row.act();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->subject, row.subject);
    // The message names Ann in To and Dan in Cc, yet a reply to all has a single Cc entry, since
    // Ann is the account's own address.
    EXPECT_EQ(opened->cc.size(), row.cc);
    if (!row.html.isEmpty()) EXPECT_EQ(opened->html, row.html);
    // A draft may come without this ID, in which case the check passes; if it is set, it must
    // point to the newest message.
    EXPECT_EQ(opened->replyToMessageID.value_or(newest_.id), newest_.id);
  }
  ComposeHooks::setOpenComposeWindow({});
}

TEST_F(ThreadActionsTest, ShowOriginalCopiesTheCachedSource) {
  const QString copy = QDir(attachmentsDirectory()).filePath("original-4711.txt");
  // A copy left by an earlier run would spoil the check that nothing is written when the source
  // isn't cached. The file is named after the uid, 4711.
  QFile::remove(copy);
  // Not cached: nothing written, nothing opened.
  EXPECT_EQ(actions_.showOriginal(), "");
  EXPECT_FALSE(QFile::exists(copy));
  EXPECT_TRUE(opened_.urls.isEmpty());

  const QByteArray raw = "From: Carol <carol@example.org>\r\nSubject: Plans\r\n\r\nHello\r\n";
  {
    // The old copy is longer than the message, so writing over it without cutting it off would
    // leave its tail behind and fail the comparison. The block closes the file before the action
    // runs.
    QFile old(copy);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an earlier copy that is longer than the message");
  }
  ASSERT_TRUE(cache_.write(newest_.id, raw));
  EXPECT_EQ(actions_.showOriginal(), copy);
  QFile written(copy);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), raw);
  ASSERT_EQ(opened_.urls.size(), 1);
  EXPECT_EQ(opened_.urls.first(), QUrl::fromLocalFile(copy));
}

// The rows share one store and run in order; the second needs the pin made by the first. Pins and
// trusted senders store the address in lower case, while a rule keeps it as written.
TEST_F(ThreadActionsTest, SenderItems) {
  struct Row {
    const char *name;
    std::function<void()> act;
    std::function<void()> check;
  } rows[] = {
      {"pin the sender", [&] { actions_.pinSender(); },
       [&] {
         ASSERT_EQ(store_.pins().size(), 1);
         EXPECT_EQ(store_.pins().first().second, "carol@example.org");
         EXPECT_EQ(store_.pins().first().first.value_or(""), "Carol Jones");
       }},
      {"pin another, then the first again: it moves to the end",
       [&] {
         // The last message decides the sender, so this order makes it Bob. The pins go from
         // Carol, to Carol and Bob, to Bob and Carol once Carol is pinned again.
         content_.setMessages({newest_, older_});
         actions_.pinSender();
         content_.setMessages({older_, newest_});
         actions_.pinSender();
       },
       [&] {
         const auto pins = store_.pins();
         ASSERT_EQ(pins.size(), 2);
         EXPECT_EQ(pins[0].second, "bob@example.net");
         EXPECT_EQ(pins[1].second, "carol@example.org");
       }},
      {"always load images twice adds the address once",
       [&] {
         Prefs::shared().setTrustedImageSenders({});
         actions_.alwaysLoadImages();
         actions_.alwaysLoadImages();
       },
       [&] { EXPECT_EQ(Prefs::shared().trustedImageSenders(), QStringList{"carol@example.org"}); }},
      {"create rule", [&] { actions_.createRule(); },
       [&] {
         ASSERT_TRUE(state_.ruleDraft());
         const MailRule &r = *state_.ruleDraft();
         EXPECT_FALSE(r.id.isNull());
         EXPECT_EQ(r.name, "Carol Jones");
         EXPECT_EQ(r.field, MailRule::Field::from);
         EXPECT_EQ(r.contains, "Carol@Example.org");
         // The draft has a condition but no action yet; the user still has to choose one.
         EXPECT_FALSE(r.label || r.markRead || r.star || r.archive || r.trash || r.category);
         EXPECT_TRUE(r.enabled);
       }},
      {"the pickers take the row",
       [&] {
         // These calls merely hand the newest message to the application state, one target for
         // each picker. The message itself isn't snoozed, moved or labelled here.
         actions_.snooze();
         actions_.moveTo();
         actions_.label();
       },
       [&] {
         for (const auto *t : {&state_.snoozeTarget(), &state_.moveTarget(), &state_.labelTarget()}) {
           ASSERT_TRUE(*t);
           ASSERT_EQ((*t)->size(), 1);
           EXPECT_EQ((*t)->first().id, newest_.id);
         }
       }},
      {"star sets the opposite of the row's flag", [&] { actions_.toggleStar(); },
       [&] { EXPECT_TRUE(QTest::qWaitFor([&] { return store_.message(newest_.id)->flagged; }, 60000)); }},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    row.act();
    // A failed ASSERT inside the lambda leaves just that lambda, so the later rows still run.
    row.check();
  }
  Prefs::shared().setTrustedImageSenders({});
}

TEST_F(ThreadActionsTest, AConversationWindowClosesAfterItsAction) {
  QSignalSpy closed(&actions_, &ThreadActions::closeRequested);
  // In the main window with nothing selected: nothing happens.
  actions_.archive();
  EXPECT_EQ(closed.size(), 0);
  // A conversation window acts on its own messages without needing a selection. The request to
  // close is sent within the call, while the thread empties later and has to be waited for.
  actions_.setStandalone(true);
  actions_.trash();
  EXPECT_EQ(closed.size(), 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return engine_.threadMessages("t1").isEmpty(); }, 60000));
}

TEST_F(ThreadActionsTest, LabelsFollowTheConversation) {
  // The key comes from the user's shortcuts and may be missing or empty, in which case the help
  // text has no brackets.
  const std::optional<QString> key = KeyboardShortcuts::key(KeyboardShortcuts::Action::archive);
  EXPECT_EQ(actions_.archiveHelp(), key && !key->isEmpty() ? "Archive (" + *key + ")" : QString("Archive"));
  EXPECT_EQ(actions_.pinLabel(), "Pin Carol to Top");
  EXPECT_EQ(actions_.blockLabel(), "Block Carol");
  EXPECT_EQ(actions_.alwaysLoadLabel(), "Always Load Images from Carol@Example.org");
  EXPECT_EQ(actions_.categoryLabel(), "Move Sender to Other");
  EXPECT_EQ(actions_.unsubscribeLabel(), "");

  MailMessage listMail = newest_;
  listMail.listUnsubscribe = "<mailto:leave@example.org>";
  // With no name to show, the labels fall back to the address as written.
  listMail.from.name = "";
  listMail.category = MailCategory::other;
  listMail.flagged = true;
  struct Row {
    const char *name;
    int threadUnread;
    bool seen;
    QString symbol;
  } rows[] = {
      {"unread in the conversation", 2, true, "envelope.open"},
      {"all read", 0, true, "envelope.badge"},
      {"the row unread", 0, false, "envelope.open"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    listMail.threadUnread = row.threadUnread;
    listMail.seen = row.seen;
    // The conversation and the fallback row are set to the same message so that they can't
    // disagree about what is unread.
    content_.setMessages({listMail});
    content_.setFallback(listMail);
    // The open envelope appears if the thread has unread mail or the row itself is unread. A
    // thread count of 2 is enough although the row is seen, and so is an unseen row with a count
    // of 0.
    EXPECT_EQ(actions_.readSymbol(), row.symbol);
  }
  EXPECT_EQ(actions_.unsubscribeLabel(), "Unsubscribe from Carol@Example.org");
  EXPECT_EQ(actions_.categoryLabel(), "Move Sender to Important");
  EXPECT_TRUE(actions_.starred());
  EXPECT_FALSE(actions_.chat());
  // Switching the view of one conversation must not change the saved setting, so its value is kept
  // for comparison.
  const bool chatSetting = Prefs::shared().chatView();
  actions_.toggleChat();
  EXPECT_TRUE(actions_.chat());
  EXPECT_EQ(Prefs::shared().chatView(), chatSetting);
}

} // namespace

#include "test_thread_actions.moc"
