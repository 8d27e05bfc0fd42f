// The reader pane of the real main window: the selected conversation as
// message cards, the newest open with its body fetched through the engine,
// or the failure to fetch it; a click opens another card.
#include "bench/store_fixture/fixture_gen.h"
#include "accounts/account_store.h"
#include "engine/account_sync_handle.h"
#include "engine/mail_engine.h"
#include "model/app_folder.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "ui/list/main_window.h"
#include "ui/thread/thread_view_state.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace quirn;

namespace {

template <class T>
QFuture<T> ready(T value) {
  QPromise<T> p;
  p.start();
  p.addResult(std::move(value));
  p.finish();
  return p.future();
}

QFuture<void> done() {
  QPromise<void> p;
  p.start();
  p.finish();
  return p.future();
}

// An account's actor that serves one raw message for every fetch.
class ServingSync : public AccountSyncHandle {
 public:
  explicit ServingSync(QByteArray raw) : raw_(std::move(raw)) {}
  int fetches = 0;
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
  QFuture<QStringList> serverSearch(const QString &, int) override { return ready(QStringList()); }
  QFuture<QByteArray> fetchRawMessage(const MailMessage &) override {
    ++fetches;
    return ready(raw_);
  }

 private:
  QByteArray raw_;
};

const QByteArray kRaw =
    "From: Ann <ann@example.com>\r\nTo: bo@example.com\r\nSubject: Hi\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
    "<p style=\"height:300px\">Rendered body</p>\r\n--b\r\nContent-Type: application/pdf\r\n"
    "Content-Disposition: attachment; filename=\"report.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
    "JVBERi0xLjQK\r\n--b--\r\n";

bool waitFor(const std::function<bool()> &ok, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (!ok()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(20);
  }
  return true;
}

QQuickItem *findIn(QQuickItem *root, const QString &name) {
  if (!root) return nullptr;
  if (root->objectName() == name && root->isVisible()) return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *hit = findIn(child, name)) return hit;
  return nullptr;
}

// The account's actor serving kRaw for every fetch, while this lives.
struct Serving {
  explicit Serving(QString id) : account(std::move(id)) { MailEngine::shared().addSyncer(account, sync); }
  ~Serving() { MailEngine::shared().stopSync(account); }
  const QString account;
  const std::shared_ptr<ServingSync> sync = std::make_shared<ServingSync>(kRaw);
};

// The real main window, shown.
std::unique_ptr<MainWindow> shownWindow() {
  auto w = std::make_unique<MainWindow>(AppState::shared(), MailEngine::shared(), Prefs::shared());
  if (!w->open()) return nullptr;
  w->window()->resize(1320, 900);
  w->window()->show();
  return QTest::qWaitForWindowExposed(w->window()) ? std::move(w) : nullptr;
}

class ConversationPaneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    fixture::Options o;
    o.messages = 200;
    o.accounts = 2;
    result_ = fixture::generate(appSupportDirectory(), o);
    ASSERT_TRUE(result_.ok);
    MailEngine::shared().setAccounts(AccountStore::shared().accounts());
  }
  static fixture::Result result_;

  // The first account serving `raw` for every body, and the real main
  // window shown on the newest message of one of its conversations.
  struct Shown {
    std::shared_ptr<ServingSync> sync;
    std::shared_ptr<void> stop;  // the account's actor goes after the window
    std::unique_ptr<MainWindow> window;
  };
  static Shown showServedConversation(const QByteArray &raw) {
    Shown out;
    out.sync = std::make_shared<ServingSync>(raw);
    const QString served = result_.accounts.value(0).id;
    MailEngine::shared().addSyncer(served, out.sync);
    out.stop.reset(static_cast<void *>(nullptr), [served](void *) { MailEngine::shared().stopSync(served); });
    out.window = std::make_unique<MainWindow>(AppState::shared(), MailEngine::shared(), Prefs::shared());
    EXPECT_TRUE(out.window->open());
    QQuickWindow *win = out.window->window();
    if (!win) return out;
    win->resize(1320, 900);
    win->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(win));
    QString threadID;
    for (const QString &t : result_.threadIDs)
      if (MailEngine::shared().threadMessages(t).value(0).account == served) {
        threadID = t;
        break;
      }
    EXPECT_FALSE(threadID.isEmpty());
    AppState::shared().setMailbox(Mailbox::allInboxes());
    if (!threadID.isEmpty()) AppState::shared().openMessage(MailEngine::shared().threadMessages(threadID).last());
    return out;
  }
};
fixture::Result ConversationPaneTest::result_;

}  // namespace

TEST_F(ConversationPaneTest, TheSelectedConversationAsCards) {
  // The first account serves its bodies; the second is turned off.
  const Serving serving(result_.accounts.value(0).id);
  const QString served = serving.account;
  ServingSync *sync = serving.sync.get();

  const std::unique_ptr<MainWindow> w = shownWindow();
  ASSERT_NE(w, nullptr);
  QQuickWindow *win = w->window();

  // A conversation of each account with two or more messages.
  struct Row {
    const char *name;
    QString account;
    bool bodyShown;
  };
  const Row rows[] = {
      {"running account: the body is shown", served, true},
      {"turned-off account: the failure is shown", result_.accounts.value(1).id, false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    QString threadID;
    for (const QString &t : result_.threadIDs) {
      const auto messages = MailEngine::shared().threadMessages(t);
      if (messages.size() >= 2 && messages.first().account == row.account) {
        threadID = t;
        break;
      }
    }
    ASSERT_FALSE(threadID.isEmpty());
    const auto messages = MailEngine::shared().threadMessages(threadID);
    const int fetchesBefore = sync->fetches;
    AppState::shared().setMailbox(Mailbox::allInboxes());
    AppState::shared().openMessage(messages.last());
    ASSERT_TRUE(waitFor([&] { return findIn(win->contentItem(), "conversationCards") != nullptr; }));
    QQuickItem *list = findIn(win->contentItem(), "conversationCards");
    ASSERT_TRUE(waitFor([&] { return list->property("count").toInt() == messages.size(); }))
        << list->property("count").toInt();

    // The newest card and the unread ones are open, the others closed. The
    // cards are made between frames.
    for (int i = 0; i < messages.size(); ++i) {
      QQuickItem *card = nullptr;
      EXPECT_TRUE(waitFor([&] {
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, card), Q_ARG(int, i));
        return card != nullptr;
      }));
      ASSERT_NE(card, nullptr) << i;
      EXPECT_EQ(card->property("expanded").toBool(), i == messages.size() - 1 || !messages[i].seen) << i;
    }
    if (row.bodyShown) {
      EXPECT_TRUE(waitFor([&] {
        QQuickItem *web = findIn(list, "messageWebView");
        return web && web->property("loaded").toBool();
      }));
      QQuickItem *count = findIn(list, "attachmentCount");
      ASSERT_NE(count, nullptr);
      EXPECT_EQ(count->property("text").toString(), "1 Attachment");
      EXPECT_EQ(findIn(list, "loadError"), nullptr);
    } else {
      QQuickItem *error = nullptr;
      EXPECT_TRUE(waitFor([&] { return (error = findIn(list, "loadError")) != nullptr; }));
      if (error) {
        EXPECT_TRUE(error->property("text").toString().endsWith("This account is turned off."));
      }
      EXPECT_EQ(findIn(list, "messageWebView"), nullptr);
    }

    // A click on a closed card's top row opens it.
    QQuickItem *closed = nullptr;
    for (int i = 0; i < messages.size() && !closed; ++i) {
      QQuickItem *card = nullptr;
      QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, card), Q_ARG(int, i));
      if (card && !card->property("expanded").toBool()) closed = card;
    }
    ASSERT_NE(closed, nullptr);
    QQuickItem *top = findIn(closed, "topRow");
    ASSERT_NE(top, nullptr);
    // Every body is fetched once, newest first, whether its card is open or not.
    if (row.bodyShown) {
      EXPECT_TRUE(waitFor([&] { return sync->fetches >= fetchesBefore + messages.size(); }));
    }
    QTest::mouseClick(win, Qt::LeftButton, {}, top->mapToScene(QPointF(top->width() / 2, top->height() / 2)).toPoint());
    EXPECT_TRUE(waitFor([&] { return closed->property("expanded").toBool(); }));
    if (row.bodyShown) {
      EXPECT_TRUE(waitFor([&] {
        QQuickItem *web = findIn(closed, "messageWebView");
        return web && web->property("loaded").toBool();
      })) << "the opened card shows the body fetched by the load";
      EXPECT_EQ(sync->fetches, fetchesBefore + messages.size());
    }
  }
}

// A file of the attachment strip that cannot be written or saved is told in
// the window's own toast.
TEST_F(ConversationPaneTest, AttachmentFailuresShowInTheToast) {
  const Shown shown = showServedConversation(kRaw);
  QQuickWindow *win = shown.window->window();
  ASSERT_NE(win, nullptr);
  QQuickItem *strip = nullptr;
  QObject *openItem = nullptr;
  ASSERT_TRUE(waitFor([&] {
    strip = findIn(win->contentItem(), "attachmentStrip");
    QQuickItem *chip = strip ? findIn(strip, "chip0") : nullptr;
    openItem = chip ? chip->findChild<QObject *>("openItem") : nullptr;
    return openItem != nullptr;
  }));
  auto *toast = win->findChild<QQuickItem *>("toastText");
  ASSERT_NE(toast, nullptr);

  // A file where the attachments folder belongs: no attachment can be written.
  const QString folder = appSupportDirectory() + "/Attachments";
  QDir(folder).removeRecursively();
  {
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  const std::shared_ptr<void> unblock(nullptr, [&](void *) { QFile::remove(folder); });

  struct Case {
    const char *name;
    std::function<void()> act;
    QString toast;
  } cases[] = {
      {"Open", [&] { QMetaObject::invokeMethod(openItem, "triggered"); },
       QString::fromUtf8("\u201Creport.pdf\u201D could not be written.")},
      {"Save As into a missing folder",
       [&] {
         QObject *files = strip->property("files").value<QObject *>();
         ASSERT_NE(files, nullptr);
         bool saved = true;
         QMetaObject::invokeMethod(files, "saveAs", Q_RETURN_ARG(bool, saved), Q_ARG(int, 0),
                                   Q_ARG(QUrl, QUrl::fromLocalFile(folder + "/none/copy.pdf")));
         EXPECT_FALSE(saved);
       },
       QString::fromUtf8("\u201Ccopy.pdf\u201D could not be saved.")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MailEngine::shared().setToast(std::nullopt);
    c.act();
    EXPECT_EQ(MailEngine::shared().toastText(), c.toast);
    EXPECT_TRUE(waitFor([&] { return toast->property("text").toString() == c.toast && toast->isVisible(); }))
        << toast->property("text").toString().toStdString();
  }
  MailEngine::shared().setToast(std::nullopt);
}

namespace {
// The system's opener for files, caught.
class OpenedFiles : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void open(const QUrl &url) { urls << url; }
};

// The visible button under `root` that reads `text`.
QQuickItem *buttonIn(QQuickItem *root, const QString &text) {
  if (!root || !root->isVisible()) return nullptr;
  if (root->inherits("QQuickButton") && root->property("text").toString() == text) return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *hit = buttonIn(child, text)) return hit;
  return nullptr;
}
}  // namespace

// A program attached to a mail opens only after the user says so in the
// strip's dialog: Cancel hands nothing on, Open hands on the written file.
TEST_F(ConversationPaneTest, AnAttachedProgramOpensOnlyWhenTheDialogSaysOpen) {
  const QByteArray raw =
      "From: Ann <ann@example.com>\r\nTo: bo@example.com\r\nSubject: Hi\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
      "A script for you\r\n--b\r\nContent-Type: application/octet-stream\r\n"
      "Content-Disposition: attachment; filename=\"run.sh\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
      "IyEvYmluL3NoCmVjaG8gaGkK\r\n--b--\r\n";
  const Shown shown = showServedConversation(raw);
  QQuickWindow *win = shown.window->window();
  ASSERT_NE(win, nullptr);
  QQuickItem *strip = nullptr, *chip = nullptr;
  ASSERT_TRUE(waitFor([&] {
    strip = findIn(win->contentItem(), "attachmentStrip");
    chip = strip ? findIn(strip, "chip0") : nullptr;
    return chip != nullptr;
  }));
  QObject *dialog = strip->findChild<QObject *>("runConfirm");
  ASSERT_NE(dialog, nullptr);
  // The conversation's parts are made in slices: the chip exists before the
  // window has laid it out, and a click before that lands beside it.
  ASSERT_TRUE(QQuickTest::qWaitForPolish(win, 60000));
  OpenedFiles opened;
  QDesktopServices::setUrlHandler("file", &opened, "open");
  const std::shared_ptr<void> unset(nullptr, [](void *) { QDesktopServices::unsetUrlHandler("file"); });
  const auto centre = [](QQuickItem *item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  };
  struct Case {
    const char *button;
    int handedOn;
  } cases[] = {{"Cancel", 0}, {"Open", 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.button);
    opened.urls.clear();
    QTest::mouseClick(win, Qt::LeftButton, Qt::NoModifier, centre(chip));
    ASSERT_TRUE(waitFor([&] { return dialog->property("opened").toBool(); }));
    EXPECT_TRUE(opened.urls.isEmpty()) << "handed on before the answer";
    // Among its content or in its footer.
    QQuickItem *button = buttonIn(dialog->property("contentItem").value<QQuickItem *>(), c.button);
    if (!button) button = buttonIn(dialog->property("footer").value<QQuickItem *>(), c.button);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(win, Qt::LeftButton, Qt::NoModifier, centre(button));
    ASSERT_TRUE(waitFor([&] { return !dialog->property("visible").toBool(); }));
    EXPECT_EQ(opened.urls.size(), c.handedOn);
    for (const QUrl &url : opened.urls) EXPECT_EQ(QFileInfo(url.toLocalFile()).fileName(), "run.sh");
  }
}

// A long mail in the real window's conversation: each open body's page is
// only a band about what the conversation shows, however long the mail, and
// the band follows the conversation scrolled into the mail's middle.
TEST_F(ConversationPaneTest, ALongBodysPageIsABandAboutWhatShows) {
  QByteArray stripes;
  for (int i = 0; i < 50; ++i)
    stripes += "<div style=\"height:400px;background:#" + QByteArray(i % 2 ? "3a7bd5" : "d5a03a") + "\"></div>";
  const QByteArray raw = "From: Digest <digest@example.com>\r\nTo: bo@example.com\r\nSubject: Digest\r\n"
                         "MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><body>" +
                         stripes + "</body></html>\r\n";
  const Shown shown = showServedConversation(raw);
  QQuickWindow *win = shown.window->window();
  ASSERT_NE(win, nullptr);
  QQuickItem *list = nullptr, *view = nullptr;
  ASSERT_TRUE(waitFor([&] {
    list = findIn(win->contentItem(), "conversationCards");
    view = list ? findIn(list, "messageWebView") : nullptr;
    return view && view->property("loaded").toBool() && view->height() > 20000;
  })) << (view ? view->height() : -1);
  auto *page = view->property("webView").value<QQuickItem *>();
  ASSERT_NE(page, nullptr);
  EXPECT_LE(page->height(), 2 * list->height());

  const auto shownTop = [&] { return -view->mapToItem(list, QPointF(0, 0)).y(); };
  list->setProperty("contentY", list->property("contentY").toDouble() + shownTop() + view->height() / 2);
  EXPECT_TRUE(waitFor([&] {
    return page->y() > 0 && page->y() <= shownTop() && page->y() + page->height() >= shownTop() + list->height();
  }, 30000)) << page->y() << " for " << shownTop();
  EXPECT_LE(page->height(), 2 * list->height());
}

// A conversation's view left for the next is taken apart a little later,
// whatever it had made by then: none stays behind, following the store.
TEST_F(ConversationPaneTest, ViewsLeftAreTakenApart) {
  const Serving serving(result_.accounts.value(0).id);
  const QString served = serving.account;

  const std::unique_ptr<MainWindow> w = shownWindow();
  ASSERT_NE(w, nullptr);
  QQuickWindow *win = w->window();
  AppState::shared().setMailbox(Mailbox::allInboxes());
  QQuickItem *host = nullptr;

  QStringList threads;
  for (const QString &t : result_.threadIDs) {
    const auto messages = MailEngine::shared().threadMessages(t);
    if (messages.size() >= 2 && messages.first().account == served) threads << t;
  }
  ASSERT_GE(threads.size(), 4);
  // How far each view got before the next conversation was chosen.
  struct Case {
    const char *name;
    std::function<bool()> reached;
  } cases[] = {
      {"its cards and a body shown",
       [&] {
         QQuickItem *web = findIn(win->contentItem(), "messageWebView");
         return web && web->property("loaded").toBool();
       }},
      {"nothing made yet", [] { return true; }},
      {"its cards list made",
       [&] { return findIn(win->contentItem(), "conversationCards") != nullptr; }},
  };
  int next = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    AppState::shared().openMessage(MailEngine::shared().threadMessages(threads[next++]).last());
    ASSERT_TRUE(waitFor(c.reached));
  }
  const QString last = threads[next];
  AppState::shared().openMessage(MailEngine::shared().threadMessages(last).last());
  ASSERT_TRUE(waitFor([&] { return (host = findIn(win->contentItem(), "threadViewHost")) != nullptr; }));
  // Only the view of the conversation chosen last is left.
  QList<ThreadViewState *> views;
  EXPECT_TRUE(waitFor([&] {
    views = host->findChildren<ThreadViewState *>();
    return views.size() == 1;
  })) << views.size() << " views";
  if (views.size() == 1) {
    EXPECT_EQ(views.first()->threadID(), last);
  }
}

#include "test_conversation_pane.moc"
