// The thread view in the real windows, driven by mouse and keys: the
// toolbar's Archive and Delete in the main window (the selection moves to
// the next row) and in a conversation window (it closes), the star, the read
// toggle and its symbol, the chat toggle (the setting stays), and the quick
// reply's Discard, a blank Send and Ctrl+Return. Results are read back from
// the store and the settings.
#include "bench/store_fixture/fixture_gen.h"
#include "accounts/account_store.h"
#include "app/window_opener.h"
#include "engine/mail_engine.h"
#include "model/app_folder.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "ui/list/main_window.h"
#include "ui/list/main_window_state.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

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

// The thread view of that conversation, once it shows.
QQuickItem *threadView(QQuickWindow *w, const QString &threadID) {
  QQuickItem *view = nullptr;
  waitFor([&] {
    view = findIn(w->contentItem(), "threadView");
    return view && view->property("threadID").toString() == threadID;
  });
  return view && view->property("threadID").toString() == threadID ? view : nullptr;
}

bool click(QQuickWindow *w, QQuickItem *item) {
  if (!item) return false;
  const QPointF p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  if (!QRectF(QPointF(0, 0), w->size()).contains(p)) return false;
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
  const bool chatSetting = Prefs::shared().chatView();
  ASSERT_TRUE(click(w, findIn(view, "chat")));
  EXPECT_TRUE(waitFor([&] { return findIn(view, "chatTranscript") != nullptr; }));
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

}  // namespace
