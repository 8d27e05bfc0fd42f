// The thread view in the real windows, driven by mouse and keys: the
// toolbar's Archive and Delete in the main window (the selection moves to
// the next row) and in a conversation window (it closes), the star, the read
// toggle and its symbol, the chat toggle (the setting stays), and the quick
// reply's Discard, a blank Send and Ctrl+Return; the spam button, the "…"
// menu's sender items and Show Original, and the reply requests. Results
// are read back from the store, the settings and the drafts opened. Last,
// pictures of the view's states in both looks, each checked for a blank
// window and for text that would be unreadable on its canvas.
#include "bench/store_fixture/fixture_gen.h"
#include "accounts/account_store.h"
#include "app/window_opener.h"
#include "engine/mail_engine.h"
#include "model/app_folder.h"
#include "settings/app_state.h"
#include "settings/compose_draft.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "sync/raw_message_cache.h"
#include "ui/list/main_window.h"
#include "ui/list/main_window_state.h"
#include "ui/thread/thread_view_state.h"
#include "ui/list/support/screenshots.h"
#include "ui/theme/theme_bridge.h"
#include "peers/fake_ai_provider.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonObject>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace quirn;

namespace {

bool waitFor(const std::function<bool()> &ok) { return QTest::qWaitFor(ok, 60000); }

void settle() {
  for (int i = 0; i < 6; ++i) QTest::qWait(30);
}

QQuickItem *findIn(QQuickItem *root, const QString &name) {
  if (!root) return nullptr;
  if (root->objectName() == name && root->isVisible()) return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *hit = findIn(child, name)) return hit;
  return nullptr;
}

// Items under root whose name starts with prefix, shown or not.
qsizetype countNamed(QQuickItem *root, const QString &prefix) {
  if (!root) return 0;
  qsizetype n = root->objectName().startsWith(prefix) ? 1 : 0;
  for (QQuickItem *child : root->childItems()) n += countNamed(child, prefix);
  return n;
}

bool partsMade(QQuickItem *view) { return view->property("cardList").value<QObject *>() != nullptr; }

// The thread view of that conversation, once it shows with its parts made.
QQuickItem *threadView(QQuickWindow *w, const QString &threadID) {
  QQuickItem *view = nullptr;
  const auto shown = [&] { return view && view->property("threadID").toString() == threadID && partsMade(view); };
  waitFor([&] {
    view = findIn(w->contentItem(), "threadView");
    return shown();
  });
  return shown() ? view : nullptr;
}

// A shown item whose text property reads `text` (a menu's item, say).
QQuickItem *withText(QQuickItem *root, const QString &text) {
  if (!root || !root->isVisible()) return nullptr;
  if (root->property("text").toString() == text && root->inherits("QQuickAbstractButton")) return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *hit = withText(child, text)) return hit;
  return nullptr;
}

// The files the program asked the desktop to open.
class Opened : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void open(const QUrl &url) { urls << url; }
};

// Clicks the item's middle once the window has laid it out: an item just
// shown, or one a neighbour's change moves, takes its place only in the
// window's polish, a layout that grows can take more than one, and a point
// taken before the last may miss it. So the point must lie in the window and
// stay put across a turn of the event loop with no polish pending.
bool click(QQuickWindow *w, QQuickItem *item) {
  if (!item) return false;
  std::optional<QPointF> before;
  QPointF p;
  const bool placed = waitFor([&] {
    if (QQuickTest::qIsPolishScheduled(w)) {
      before.reset();
      return false;
    }
    p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    const bool settled = before == p && QRectF(QPointF(0, 0), w->size()).contains(p);
    before = p;
    return settled;
  });
  if (!placed) return false;
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, p.toPoint());
  return true;
}

class ThreadViewWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    fixture::Options o;
    o.messages = 120;
    o.accounts = 1;
    const fixture::Result r = fixture::generate(appSupportDirectory(), o);
    ASSERT_TRUE(r.ok);
    MailEngine::shared().setAccounts(AccountStore::shared().accounts());
  }

  void SetUp() override {
    AppState::shared().setSelection({});
    AppState::shared().setMailbox(Mailbox::allInboxes());
    Prefs::shared().setLayout(MailLayout::panels);
    main_ = std::make_unique<MainWindow>(AppState::shared(), MailEngine::shared(), Prefs::shared());
    ASSERT_TRUE(main_->open());
    main_->window()->resize(1900, 1000);
    main_->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_->window()));
    opener_ = std::make_unique<WindowOpener>(main_->qml(), main_->qml().rootContext(), main_->window(),
                                             AppState::shared(), MailEngine::shared());
    settle();
  }

  void TearDown() override {
    MailEngine &e = MailEngine::shared();
    while (e.canUndo()) e.undo();
    e.setToast(std::nullopt);
    AppState::shared().setSelection({});
    opener_.reset();
    main_.reset();
    settle();
  }

  MailStore &store() { return MailStore::shared(); }
  MailMessage stored(const QString &id) { return store().message(id).value_or(MailMessage{}); }

  std::unique_ptr<MainWindow> main_;
  std::unique_ptr<WindowOpener> opener_;
};

TEST_F(ThreadViewWindow, ArchiveAndDeleteTakeTheConversationAway) {
  struct Case {
    const char *name;
    const char *button;
    bool ownWindow;
  };
  const Case cases[] = {
      {"Archive in the main window", "archive", false},
      {"Delete in the main window", "trash", false},
      {"Archive in a conversation window", "archive", true},
      {"Delete in a conversation window", "trash", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QList<MailMessage> rows = main_->state().model().rows();
    ASSERT_GE(rows.size(), 3);
    const MailMessage chosen = rows[1];
    QQuickWindow *w = main_->window();
    if (c.ownWindow) {
      AppState::shared().openThreadWindow()(chosen.threadID);
      w = opener_->threadWindow(chosen.threadID);
      ASSERT_NE(w, nullptr);
    } else {
      AppState::shared().setSelection({chosen.id});
    }
    QPointer<QQuickWindow> window(w);
    QQuickItem *view = threadView(w, chosen.threadID);
    ASSERT_NE(view, nullptr);
    // A conversation window acts on its thread's newest message (maybe the
    // user's reply in Sent); the main window on the selected row.
    const QString acted = c.ownWindow ? MailEngine::shared().threadMessages(chosen.threadID).last().id : chosen.id;
    ASSERT_TRUE(click(w, findIn(view, c.button)));
    EXPECT_TRUE(waitFor([&] { return MailEngine::shared().hidden().contains(acted); }))
        << "the conversation is not held back for its move";
    if (c.ownWindow) {
      EXPECT_TRUE(waitFor([&] { return !window || !window->isVisible(); })) << "the window stays open";
    } else {
      EXPECT_EQ(AppState::shared().selection(), QSet<QString>{rows[2].id}) << "the next row is not selected";
    }
    while (MailEngine::shared().canUndo()) MailEngine::shared().undo();
    AppState::shared().setSelection({});
    settle();
  }
}

// Choosing a conversation makes its view and starts its load at once, but
// not its parts and cards: those come in later turns of the event loop,
// where they do not hold up the key or the frames that follow it.
TEST_F(ThreadViewWindow, ChoosingAConversationMakesItsCardsAfterTheChoice) {
  const QList<MailMessage> rows = main_->state().model().rows();
  ASSERT_GE(rows.size(), 3);
  QQuickWindow *w = main_->window();
  for (const int row : {1, 2, 0}) {
    SCOPED_TRACE(row);
    const MailMessage chosen = rows[row];
    AppState::shared().setSelection({chosen.id});
    QQuickItem *view = findIn(w->contentItem(), "threadView");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->property("threadID").toString(), chosen.threadID) << "the view is not made in the choice";
    auto *state = view->property("threadState").value<ThreadViewState *>();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->markReadPending(), !chosen.seen || chosen.threadUnread > 0) << "the load did not start";
    EXPECT_EQ(view->property("cardList").value<QObject *>(), nullptr) << "the parts were made in the choice";
    EXPECT_EQ(findIn(view, "messageCard0"), nullptr);
    ASSERT_EQ(threadView(w, chosen.threadID), view);
    const int count = int(MailEngine::shared().threadMessages(chosen.threadID).size());
    EXPECT_TRUE(waitFor([&] {
      QQuickItem *newest = findIn(view, "messageCard" + QString::number(count - 1));
      return newest && newest->property("bodyView").value<QObject *>() != nullptr;
    })) << "the newest card did not open";
  }
}

TEST_F(ThreadViewWindow, StarReadAndChat) {
  const QList<MailMessage> rows = main_->state().model().rows();
  ASSERT_GE(rows.size(), 1);
  const MailMessage chosen = rows[0];
  AppState::shared().setSelection({chosen.id});
  QQuickWindow *w = main_->window();
  QQuickItem *view = threadView(w, chosen.threadID);
  ASSERT_NE(view, nullptr);
  // The conversation is read once the pause is over.
  ASSERT_TRUE(waitFor([&] { return stored(chosen.id).seen; }));
  const QList<MailMessage> conversation = MailEngine::shared().threadMessages(chosen.threadID);
  const QString newest = conversation.last().id;
  const bool flaggedBefore = stored(newest).flagged;

  // The star sits on the newest message; a second click takes it away.
  QQuickItem *star = findIn(view, "star");
  ASSERT_TRUE(click(w, star));
  EXPECT_TRUE(waitFor([&] { return stored(newest).flagged != flaggedBefore; }));
  EXPECT_TRUE(waitFor([&] { return star->property("symbol").toString() == (flaggedBefore ? "star" : "star.fill"); }));
  ASSERT_TRUE(click(w, star));
  EXPECT_TRUE(waitFor([&] { return stored(newest).flagged == flaggedBefore; }));

  // Read toggle: unread, with its symbol, and back.
  QQuickItem *read = findIn(view, "read");
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(waitFor([&] { return read->property("symbol").toString() == "envelope.badge"; }));
  ASSERT_TRUE(click(w, read));
  EXPECT_TRUE(waitFor([&] { return !stored(chosen.id).seen; }));
  EXPECT_TRUE(waitFor([&] { return read->property("symbol").toString() == "envelope.open"; }));
  ASSERT_TRUE(click(w, read));
  EXPECT_TRUE(waitFor([&] { return stored(chosen.id).seen; }));

  // Chat: the transcript replaces the cards; the setting stays as it was.
  // While it is off it makes no bubbles (each body would make them all again).
  EXPECT_EQ(countNamed(view, "chatRow:"), 0) << "the hidden transcript made its bubbles";
  const bool chatSetting = Prefs::shared().chatView();
  ASSERT_TRUE(click(w, findIn(view, "chat")));
  EXPECT_TRUE(waitFor([&] { return findIn(view, "chatTranscript") != nullptr; }));
  EXPECT_TRUE(waitFor([&] { return countNamed(view, "chatRow:") == conversation.size(); }));
  EXPECT_EQ(findIn(view, "messageCard0"), nullptr);
  EXPECT_EQ(Prefs::shared().chatView(), chatSetting);
  ASSERT_TRUE(click(w, findIn(view, "chat")));
  EXPECT_TRUE(waitFor([&] { return findIn(view, "messageCard0") != nullptr; }));
  EXPECT_EQ(Prefs::shared().chatView(), chatSetting);
}

TEST_F(ThreadViewWindow, QuickReplyDiscardBlankSendAndCtrlReturn) {
  const QList<MailMessage> rows = main_->state().model().rows();
  ASSERT_GE(rows.size(), 1);
  const MailMessage chosen = rows[0];
  AppState::shared().setSelection({chosen.id});
  QQuickWindow *w = main_->window();
  QQuickItem *view = threadView(w, chosen.threadID);
  ASSERT_NE(view, nullptr);
  const auto outbox = [&] { return store().outbox().size(); };
  const qsizetype queuedBefore = outbox();

  struct Case {
    const char *name;
    QString typed;
    enum { discard, blankSend, ctrlReturn } how;
  };
  const Case cases[] = {
      {"Discard empties and closes", "Thanks, see you", Case::discard},
      {"blank text: Send is off", "   ", Case::blankSend},
      {"Ctrl+Return sends", "Thanks, see you there", Case::ctrlReturn},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(click(w, findIn(view, "replyPrompt")));
    QQuickItem *editor = nullptr;
    ASSERT_TRUE(waitFor([&] { return (editor = findIn(view, "quickEditor")) != nullptr && editor->hasActiveFocus(); }));
    for (const QChar ch : c.typed) QTest::keyClick(w, ch.toLatin1());
    ASSERT_TRUE(waitFor([&] { return editor->property("text").toString() == c.typed; }));
    switch (c.how) {
      case Case::discard:
        ASSERT_TRUE(click(w, findIn(view, "discardQuickReply")));
        EXPECT_TRUE(waitFor([&] { return findIn(view, "quickComposer") == nullptr; }));
        EXPECT_EQ(outbox(), queuedBefore);
        break;
      case Case::blankSend: {
        QQuickItem *send = findIn(view, "quickSend");
        ASSERT_NE(send, nullptr);
        EXPECT_FALSE(send->property("live").toBool());
        ASSERT_TRUE(click(w, send));
        QTest::keyClick(w, Qt::Key_Return, Qt::ControlModifier);
        settle();
        EXPECT_EQ(outbox(), queuedBefore) << "blank text was sent";
        ASSERT_TRUE(click(w, findIn(view, "discardQuickReply")));
        EXPECT_TRUE(waitFor([&] { return findIn(view, "quickComposer") == nullptr; }));
        break;
      }
      case Case::ctrlReturn:
        QTest::keyClick(w, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_TRUE(waitFor([&] { return outbox() == queuedBefore + 1; })) << "nothing was queued";
        EXPECT_TRUE(waitFor([&] { return findIn(view, "quickComposer") == nullptr; }));
        break;
    }
  }
  // The queued reply is taken back before it leaves.
  while (MailEngine::shared().canUndo()) MailEngine::shared().undo();
}

TEST_F(ThreadViewWindow, MenuItemsSpamAndReplyRequests) {
  const QList<MailMessage> rows = main_->state().model().rows();
  ASSERT_GE(rows.size(), 3);
  QQuickWindow *w = main_->window();
  const auto open = [&](const MailMessage &row) -> QQuickItem * {
    AppState::shared().setSelection({row.id});
    return threadView(w, row.threadID);
  };
  // Opens the "…" menu and clicks its item of that text.
  const auto fromMenu = [&](QQuickItem *view, const QString &text) {
    if (!click(w, findIn(view, "more"))) return false;
    QQuickItem *item = nullptr;
    if (!waitFor([&] { return (item = withText(w->contentItem(), text)) != nullptr; })) return false;
    settle();  // the menu's opening transition
    return click(w, item);
  };
  std::optional<ComposeDraft> drafted;
  int drafts = 0;
  ComposeHooks::setOpenComposeWindow([&](const ComposeDraft &d) {
    drafted = d;
    ++drafts;
  });
  Opened opened;
  QDesktopServices::setUrlHandler("file", &opened, "open");

  // Show Original: one conversation's newest message cached as uid 4711,
  // another never cached.
  MailMessage cached = rows[0];
  cached.id = "original-cached";
  cached.uid = 4711;
  cached.threadID = cached.messageID = "<original-cached@example.org>";
  cached.references.clear();
  cached.inReplyTo.reset();
  cached.date = QDateTime::currentDateTimeUtc();
  MailMessage uncached = cached;
  uncached.id = "original-uncached";
  uncached.uid = 4712;
  uncached.threadID = uncached.messageID = "<original-uncached@example.org>";
  ASSERT_TRUE(store().upsertMessages(QList<MailMessage>{cached, uncached}));
  const QByteArray raw = "From: Carol <carol@example.org>\r\nSubject: Plans\r\n\r\nHello <b>\r\n";
  const RawMessageCache cache;
  ASSERT_TRUE(cache.write(cached.id, raw));
  cache.remove(uncached.id);
  const QString copy4711 = QDir(attachmentsDirectory()).filePath("original-4711.txt");
  const QString copy4712 = QDir(attachmentsDirectory()).filePath("original-4712.txt");
  QFile::remove(copy4711);
  QFile::remove(copy4712);
  MailEngine::shared().scheduleChange();
  Prefs::shared().setTrustedImageSenders({});

  struct Case {
    const char *name;
    std::function<MailMessage()> row;
    std::function<bool(QQuickItem *)> act;
    std::function<void(const MailMessage &)> check;
  };
  const Case cases[] = {
      {"Mark as Spam: held back for the spam folder, the next row selected", [&] { return main_->state().model().rows()[1]; },
       [&](QQuickItem *view) { return click(w, findIn(view, "spam")); },
       [&](const MailMessage &row) {
         EXPECT_TRUE(waitFor([&] { return MailEngine::shared().hidden().contains(row.id); }));
         bool toSpam = false;
         for (const MailEngine::PendingMove &m : MailEngine::shared().pending())
           for (const MailMessage &moved : m.messages)
             if (moved.id == row.id) toSpam = m.role == FolderRole::spam;
         EXPECT_TRUE(toSpam) << "not on its way to the spam folder";
         EXPECT_FALSE(AppState::shared().selection().contains(row.id));
         while (MailEngine::shared().canUndo()) MailEngine::shared().undo();
       }},
      {"pin twice: one pin, moved to the end", [&] { return main_->state().model().rows()[2]; },
       [&](QQuickItem *view) {
         const MailMessage newest = MailEngine::shared().threadMessages(view->property("threadID").toString()).last();
         const QString label = "Pin " + shortName(newest.from.name, newest.from.email) + " to Top";
         store().mergePin("someone-else@example.net", std::nullopt);
         return fromMenu(view, label) && fromMenu(view, label);
       },
       [&](const MailMessage &row) {
         const QString sender = MailEngine::shared().threadMessages(row.threadID).last().from.email.toLower();
         const auto pins = store().pins();
         int times = 0;
         for (const auto &p : pins) times += p.second == sender;
         EXPECT_EQ(times, 1);
         ASSERT_FALSE(pins.isEmpty());
         EXPECT_EQ(pins.last().second, sender) << "the pinned sender is not last";
       }},
      {"Always Load Images twice: the address once", [&] { return main_->state().model().rows()[2]; },
       [&](QQuickItem *view) {
         const QString label = "Always Load Images from " +
                               MailEngine::shared().threadMessages(view->property("threadID").toString()).last().from.email;
         return fromMenu(view, label) && fromMenu(view, label);
       },
       [&](const MailMessage &row) {
         const QString sender = MailEngine::shared().threadMessages(row.threadID).last().from.email.toLower();
         EXPECT_EQ(Prefs::shared().trustedImageSenders(), QStringList{sender});
       }},
      {"Create Rule: a draft for the sender", [&] { return main_->state().model().rows()[2]; },
       [&](QQuickItem *view) { return fromMenu(view, "Create Rule…"); },
       [&](const MailMessage &row) {
         const QString sender = MailEngine::shared().threadMessages(row.threadID).last().from.email;
         ASSERT_TRUE(waitFor([] { return AppState::shared().ruleDraft().has_value(); }));
         EXPECT_EQ(AppState::shared().ruleDraft()->field, MailRule::Field::from);
         EXPECT_EQ(AppState::shared().ruleDraft()->contains, sender);
         AppState::shared().setRuleDraft(std::nullopt);
       }},
      {"Block: the sender stored as blocked, the conversation held back for the trash",
       [&] { return main_->state().model().rows()[2]; },
       [&](QQuickItem *view) {
         const MailMessage newest = MailEngine::shared().threadMessages(view->property("threadID").toString()).last();
         const QString label = "Block " + shortName(newest.from.name, newest.from.email);
         return fromMenu(view, label);
       },
       [&](const MailMessage &row) {
         EXPECT_TRUE(store().isBlocked(row.from.email));
         EXPECT_TRUE(waitFor([&] { return MailEngine::shared().hidden().contains(row.id); }));
         while (MailEngine::shared().canUndo()) MailEngine::shared().undo();
         store().unblock(row.from.email);
       }},
      {"Show Original of uid 4711: the cached bytes, opened", [&] { return *store().message(cached.id); },
       [&](QQuickItem *view) { return fromMenu(view, "Show Original"); },
       [&](const MailMessage &) {
         ASSERT_TRUE(waitFor([&] { return opened.urls.size() == 1; }));
         EXPECT_EQ(opened.urls.first(), QUrl::fromLocalFile(copy4711));
         QFile f(copy4711);
         ASSERT_TRUE(f.open(QIODevice::ReadOnly));
         EXPECT_EQ(f.readAll(), raw);
       }},
      {"Show Original of an uncached message: nothing", [&] { return *store().message(uncached.id); },
       [&](QQuickItem *view) { return fromMenu(view, "Show Original"); },
       [&](const MailMessage &) {
         settle();
         EXPECT_EQ(opened.urls.size(), 1) << "something was opened";
         EXPECT_FALSE(QFile::exists(copy4712));
       }},
      {"openReply with typed text: escaped, lines as breaks", [&] { return main_->state().model().rows()[0]; },
       [&](QQuickItem *view) {
         if (!click(w, findIn(view, "replyPrompt"))) return false;
         QQuickItem *editor = nullptr;
         if (!waitFor([&] { return (editor = findIn(view, "quickEditor")) != nullptr && editor->hasActiveFocus(); }))
           return false;
         for (const char ch : {'a', '<', 'b'}) QTest::keyClick(w, ch);
         QTest::keyClick(w, Qt::Key_Return);
         QTest::keyClick(w, 'c');
         if (!waitFor([&] { return editor->property("text").toString() == "a<b\nc"; })) return false;
         drafted.reset();
         return click(w, findIn(view, "openInFullEditor"));
       },
       [&](const MailMessage &) {
         ASSERT_TRUE(waitFor([&] { return drafted.has_value(); }));
         EXPECT_EQ(drafted->html, "a&lt;b<br>c");
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const MailMessage row = c.row();
    QQuickItem *view = open(row);
    ASSERT_NE(view, nullptr);
    settle();
    ASSERT_TRUE(c.act(view));
    c.check(row);
    AppState::shared().setSelection({});
    settle();
  }

  // Reply requests: the main window's view opens a draft or focuses the
  // quick reply; a conversation window of the same thread does nothing, so
  // each request opens one draft with both showing.
  const MailMessage chosen = main_->state().model().rows()[0];
  QQuickItem *view = open(chosen);
  ASSERT_NE(view, nullptr);
  AppState::shared().openThreadWindow()(chosen.threadID);
  QQuickWindow *own = opener_->threadWindow(chosen.threadID);
  ASSERT_NE(own, nullptr);
  QQuickItem *ownView = threadView(own, chosen.threadID);
  ASSERT_NE(ownView, nullptr);
  struct Request {
    const char *name;
    AppState::ReplyKind kind;
    QString subjectStart;
  };
  const Request requests[] = {
      {"reply", AppState::ReplyKind::reply, "Re: "},
      {"reply all", AppState::ReplyKind::replyAll, "Re: "},
      {"forward", AppState::ReplyKind::forward, "Fwd: "},
  };
  for (const Request &r : requests) {
    SCOPED_TRACE(r.name);
    drafts = 0;
    drafted.reset();
    AppState::shared().requestReply(r.kind);
    ASSERT_TRUE(waitFor([&] { return drafts >= 1; }));
    settle();
    EXPECT_EQ(drafts, 1) << "the conversation window answered the request too";
    EXPECT_TRUE(drafted->subject.startsWith(r.subjectStart)) << qPrintable(drafted->subject);
  }
  {
    SCOPED_TRACE("quick: the main window's quick reply has the focus, and no draft");
    drafts = 0;
    // The keyboard goes to the main window, as a click there would give it.
    w->requestActivate();
    ASSERT_TRUE(waitFor([&] { return w->isActive(); }));
    AppState::shared().requestReply(AppState::ReplyKind::quick);
    EXPECT_TRUE(waitFor([&] {
      QQuickItem *editor = findIn(view, "quickEditor");
      return editor && editor->hasActiveFocus();
    }));
    auto *ownState = ownView->property("threadState").value<ThreadViewState *>();
    ASSERT_NE(ownState, nullptr);
    EXPECT_FALSE(ownState->reply()->quickFocused()) << "the conversation window took the request";
    EXPECT_EQ(findIn(ownView, "quickEditor"), nullptr) << "the conversation window opened its quick reply";
    EXPECT_EQ(drafts, 0);
  }
  own->close();
  QDesktopServices::unsetUrlHandler("file");
  ComposeHooks::setOpenComposeWindow({});
  Prefs::shared().setTrustedImageSenders({});
  store().unpin(MailEngine::shared().threadMessages(main_->state().model().rows()[2].threadID).last().from.email);
  store().unpin("someone-else@example.net");
}

TEST_F(ThreadViewWindow, ScreenshotsOfTheViewsStates) {
  test::FakeAIProvider ai;
  ASSERT_TRUE(ai.running());
  Prefs::shared().setAiProvider(AIProvider::ollama);
  Prefs::shared().setAiModel({});
  Prefs::shared().setAiBaseURL(ai.base().toString());
  const QList<MailMessage> rows = main_->state().model().rows();
  ASSERT_GE(rows.size(), 3);
  // A conversation whose newest message carries an invitation, labels and
  // the Other category; the same with a cancellation.
  const auto invite = [](const char *method) {
    return QString("BEGIN:VCALENDAR\r\nMETHOD:%1\r\nBEGIN:VEVENT\r\nUID:plan-1\r\nSUMMARY:Planning meeting\r\n"
                   "DTSTART:20270105T100000Z\r\nDTEND:20270105T110000Z\r\nORGANIZER;CN=Carol:mailto:carol@example.org\r\n"
                   "END:VEVENT\r\nEND:VCALENDAR\r\n")
        .arg(method);
  };
  const auto put = [&](const QString &id, const char *method) {
    MailMessage m = rows[0];
    m.id = id;
    m.uid = 9000 + int(qHash(id) % 500);
    m.threadID = m.messageID = "<" + id + "@example.org>";
    m.references.clear();
    m.inReplyTo.reset();
    m.subject = "Planning meeting";
    m.category = MailCategory::other;
    m.labels = {"Work", "Trips"};
    m.calendarInvite = invite(method);
    m.date = QDateTime::currentDateTimeUtc();
    EXPECT_TRUE(store().upsertMessages(QList<MailMessage>{m}));
    // The invitation is kept with the body, as the sync stores it.
    MailStore::LoadedBody body;
    body.text = "Planning meeting on Tuesday.";
    body.invite = m.calendarInvite;
    body.snippet = body.text;
    body.fullText = body.text;
    EXPECT_TRUE(store().storeLoadedBody(m.id, body));
    return m;
  };
  const MailMessage request = put("shot-request", "REQUEST");
  const MailMessage cancel = put("shot-cancel", "CANCEL");
  MailEngine::shared().scheduleChange();

  struct Shot {
    const char *name;
    MailMessage row;
    bool ownWindow;
    double scale;
    // Brings the view to the state; what must show then.
    std::function<void(ThreadViewState *)> arrange;
    const char *shows;
    const char *hidden;
  };
  const QList<Shot> shots = {
      {"pane", rows[1], false, 1.0, {}, "messageCard0", nullptr},
      {"pane-1.25", rows[1], false, 1.25, {}, "messageCard0", nullptr},
      {"window", rows[1], true, 1.0, {}, "messageCard0", nullptr},
      {"window-1.25", rows[1], true, 1.25, {}, "messageCard0", nullptr},
      {"chat", rows[1], false, 1.0, [](ThreadViewState *s) { s->actions()->setChat(true); }, "chatTranscript",
       "messageCard0"},
      {"summary", rows[1], false, 1.0,
       [&](ThreadViewState *s) {
         ai.script(QJsonArray{QJsonObject{{"answer", "\u2022 Carol asks about the venue\n\u2022 Reply by Friday"}}});
         s->summary()->summarize();
         EXPECT_TRUE(waitFor([&] { return s->summary()->hasSummary(); }));
       },
       "summaryCard", nullptr},
      {"suggestions", rows[1], false, 1.0,
       [](ThreadViewState *s) { s->reply()->setSuggestions({"Sounds good", "Friday works for me", "Let me check"}); },
       "suggestionChips", "quickComposer"},
      {"quick-reply-open", rows[1], false, 1.0,
       [](ThreadViewState *s) {
         s->reply()->openQuickReply();
         s->reply()->setQuick("Thanks, Friday at ten suits me.");
       },
       "rewriteChips", "replyPrompt"},
      {"ai-error", rows[1], false, 1.0,
       [](ThreadViewState *s) { s->content()->setAIError(QString("Translation needs an AI provider in Settings › AI.")); },
       "aiError", nullptr},
      {"invitation-request", request, false, 1.0, {}, "invitationCard", nullptr},
      {"invitation-cancel", cancel, false, 1.0, {}, "otherPill", "invitationCard"},
  };
  for (const bool dark : {false, true}) {
    Prefs::shared().setAppearance(dark ? AppearanceMode::dark : AppearanceMode::light);
    for (const Shot &shot : shots) {
      const QString name = QString("thread-view-%1-%2").arg(shot.name, dark ? "dark" : "light");
      SCOPED_TRACE(name.toStdString());
      Prefs::shared().setTextScale(shot.scale);
      QQuickWindow *w = main_->window();
      AppState::shared().setSelection({shot.row.id});
      if (shot.ownWindow) {
        AppState::shared().openThreadWindow()(shot.row.threadID);
        w = opener_->threadWindow(shot.row.threadID);
        ASSERT_NE(w, nullptr);
      }
      QQuickItem *view = threadView(w, shot.row.threadID);
      ASSERT_NE(view, nullptr);
      auto *state = view->property("threadState").value<ThreadViewState *>();
      ASSERT_NE(state, nullptr);
      ASSERT_TRUE(waitFor([&] { return state->content()->parsedFor(state->newestID()).has_value() ||
                                       !state->content()->loadErrorFor(state->newestID()).isEmpty(); }));
      if (shot.arrange) shot.arrange(state);
      EXPECT_TRUE(waitFor([&] { return findIn(view, shot.shows) != nullptr; })) << shot.shows << " does not show";
      if (shot.hidden) {
        EXPECT_EQ(findIn(view, shot.hidden), nullptr) << shot.hidden << " shows";
      }
      for (int i = 0; i < 10; ++i) QTest::qWait(50);  // pictures and fonts settled
      // The count stands beside the subject, never over it.
      if (QQuickItem *subject = findIn(view, "threadSubject"), *count = findIn(view, "threadCount"); subject && count) {
        const QRectF a = subject->mapRectToScene(QRectF(0, 0, subject->width(), subject->height()));
        const QRectF b = count->mapRectToScene(QRectF(0, 0, count->width(), count->height()));
        EXPECT_FALSE(a.intersects(b)) << "subject " << a.x() << "+" << a.width() << ", count " << b.x() << "+"
                                      << b.width();
      }
      const QImage img = w->grabWindow();
      ASSERT_FALSE(img.isNull());
      EXPECT_TRUE(img.save(test::shotDir() + "/" + name + ".png"));
      // The view's part of the picture: not blank, and its canvas far from
      // the text colour of the look.
      const QRectF area = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
      const QImage part = img.copy(area.toAlignedRect().intersected(img.rect()));
      EXPECT_GT(test::distinctColours(part), 12) << "the view looks blank";
      ThemeBridge theme(Prefs::shared());
      theme.setDark(dark);
      const QColor canvas = test::commonColour(part, part.rect());
      EXPECT_GE(test::contrastRatio(canvas, theme.primary()), 4.5)
          << "text would be unreadable on " << canvas.name().toStdString();
      if (shot.ownWindow) w->close();
      AppState::shared().setSelection({});
      settle();
    }
  }
  Prefs::shared().setTextScale(1.0);
  Prefs::shared().setAppearance(AppearanceMode::light);
  Prefs::shared().setAiBaseURL({});
}

}  // namespace

#include "test_thread_view_window.moc"
