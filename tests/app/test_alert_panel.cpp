// The new-mail alert at the top of the screen: what it shows (as text), its
// actions, and a reply that could not be queued keeping its text; first on
// the model with recorders, then as the real application shows it.
#include "app/app_delegate.h"
#include "app/notch_model.h"
#include "integration/new_mail_presenter.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "support/test_env.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QScreen>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using namespace quirn;

namespace {

// The default snippet holds runs of spaces and line breaks so that the preview's whitespace
// folding can be checked: "Hello   there,\n\n  see you" has to come out as "Hello there, see you".
MailMessage message(const QString &subject, const QString &snippet = "Hello   there,\n\n  see you") {
  MailMessage m;
  m.id = "m1";
  m.threadID = "t1";
  m.subject = subject;
  m.snippet = snippet;
  m.from = {QString("Ada Lovelace"), "ada@example.org"};
  return m;
}

// What the model's actions did, in order. The callbacks hold it by reference, so it must outlive
// the model built on it.
struct Recorded {
  QStringList calls;
  // The reply action's next result: no value means the reply was queued, a string is the reason it
  // was not.
  std::optional<QString> replyFails;
  QString replied;
};

// Builds a model whose actions and callbacks write to one shared list, so a test can check their
// order as well as whether they ran. The subject is empty on purpose, to bring out the "(No
// subject)" text.
std::unique_ptr<NotchModel> model(Recorded &r, std::optional<QUrl> link = std::nullopt) {
  NotchModel::Actions a;
  a.archive = [&r](const MailMessage &) { r.calls << "archive"; };
  a.markSeen = [&r](const MailMessage &, bool undoable) { r.calls << (undoable ? "seen+undo" : "seen"); };
  a.open = [&r](const MailMessage &) { r.calls << "open"; };
  a.reply = [&r](const MailMessage &, const QString &text) {
    // Logged before the result is returned, so a refused reply leaves "reply" in the list as well.
    r.calls << "reply";
    r.replied = text;
    return r.replyFails;
  };
  a.openURL = [&r](const QUrl &url) {
    r.calls << "url " + url.toString();
    return true;
  };
  auto m = std::make_unique<NotchModel>(message(""), std::nullopt, std::move(link), std::nullopt, std::move(a));
  m->onClose = [&r] { r.calls << "close"; };
  m->onKeepOpen = [&r](bool hold) { r.calls << (hold ? "hold" : "release"); };
  return m;
}

TEST(AlertPanelModel, EachActionThenCloses) {
  struct Case {
    const char *name;
    std::function<void(NotchModel &)> act;
    QStringList calls;
  };
  // The lists are compared whole, so an extra call or a "close" ahead of its action fails too. In
  // the last row startReply() holds the alert and the pointer leaving holds it again, where
  // without a reply it would release it.
  const Case cases[] = {
      {"Archive", [](NotchModel &m) { m.archive(); }, {"archive", "close"}},
      {"Read", [](NotchModel &m) { m.markRead(); }, {"seen+undo", "close"}},
      {"Open", [](NotchModel &m) { m.openMessage(); }, {"open", "close"}},
      {"Sign in", [](NotchModel &m) { m.openLink(); }, {"url https://example.org/login", "close"}},
      {"pointer in and out", [](NotchModel &m) { m.hover(true); m.hover(false); }, {"hold", "release"}},
      {"out while replying", [](NotchModel &m) { m.startReply(); m.hover(false); }, {"hold", "hold"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new recorder and model for each row, so one row's calls cannot leak into the next.
    Recorded r;
    auto m = model(r, QUrl("https://example.org/login"));
    c.act(*m);
    EXPECT_EQ(r.calls, c.calls);
  }
}

// The alert can carry a link taken from a mail, so openLink() checks the scheme itself and does
// not rely on the button being hidden. For a refused link or none it still closes the alert, but
// the URL action does not run.
TEST(AlertPanelModel, SignInOffersHTTPSLinksOnly) {
  struct Case {
    const char *name;
    std::optional<QUrl> link;
    bool offered;
    QStringList calls;
  };
  const Case cases[] = {
      {"https", QUrl("https://example.org/login"), true, {"url https://example.org/login", "close"}},
      {"http", QUrl("http://example.org/login"), false, {"close"}},
      {"a file", QUrl("file:///etc/passwd"), false, {"close"}},
      {"a command scheme", QUrl("javascript:alert(1)"), false, {"close"}},
      {"none", std::nullopt, false, {"close"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Recorded r;
    auto m = model(r, c.link);
    EXPECT_EQ(m->hasLink(), c.offered);
    m->openLink();
    EXPECT_EQ(r.calls, c.calls);
  }
}

TEST(AlertPanelModel, ReplySendsTheTrimmedTextAndKeepsItWhenNotQueued) {
  Recorded r;
  auto m = model(r);
  EXPECT_EQ(m->subject(), "(No subject)");
  EXPECT_EQ(m->preview(), "Hello there, see you");
  EXPECT_EQ(m->replyPlaceholder(), "Reply to Ada\u2026");
  m->startReply();
  // Only whitespace trims to nothing, so canSend() is false and sendReply() stops before the reply
  // action; the list still holds just the "hold" from startReply().
  m->setReply("   \n ");
  EXPECT_FALSE(m->canSend());
  EXPECT_FALSE(m->sendReply());
  EXPECT_EQ(r.calls, QStringList{"hold"});

  // Nothing queued: the text stays, the message stays unread, the alert stays.
  r.replyFails = QString("No account can send this reply.");
  m->setReply("  word \n");
  // The action receives the trimmed "word" while the model keeps "  word \n" as typed, so the user
  // can try again without losing anything.
  EXPECT_FALSE(m->sendReply());
  EXPECT_EQ(r.replied, "word");
  EXPECT_EQ(m->reply(), "  word \n");
  EXPECT_EQ(m->error(), "No account can send this reply.");
  EXPECT_EQ(r.calls, (QStringList{"hold", "reply"}));

  // The same text is sent again without being set anew. Success adds "reply", then "seen" without
  // undo, then "close"; the message is marked read only once the reply is queued.
  r.replyFails.reset();
  EXPECT_TRUE(m->sendReply());
  EXPECT_EQ(r.calls, (QStringList{"hold", "reply", "reply", "seen", "close"}));
}

// Null unless the panel is both present and visible, so it works for waiting on its arrival and on
// its going.
QQuickWindow *panelWindow() {
  for (QWindow *w : QGuiApplication::topLevelWindows())
    if (auto *q = qobject_cast<QQuickWindow *>(w); q && q->objectName() == "notchPanel" && q->isVisible()) return q;
  return nullptr;
}

// Returns hidden items too, which lets the cases below ask isVisible() of a button or code that
// should not be shown.
QQuickItem *findItem(QQuickItem *root, const QString &name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *hit = findItem(child, name)) return hit;
  return nullptr;
}

// Sends the click to the window at the item's centre, without moving the real pointer.
void click(QQuickWindow *w, QQuickItem *item) {
  QTest::mouseClick(w, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

TEST(AlertPanel, TheApplicationShowsItAtTheTopAsText) {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QGuiApplication::setQuitOnLastWindowClosed(false);
  AppDelegate delegate(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
  ASSERT_TRUE(delegate.launch());
  AppState::shared().setShowOnboarding(false);
  Prefs::shared().setNotchEnabled(true);
  NewMailPresenter &presenter = NewMailPresenter::shared();
  // A fixed answer, so the outcome does not depend on what detection would report on the machine
  // running the test.
  presenter.outlets().sharingDetected = [] { return false; };
  const QString dir = test::binaryDir() + "/tests/app/screenshots";
  QDir().mkpath(dir);

  // Stays open for the whole test as a witness: a subject rendered as rich text would load its
  // image and show up here as a connection.
  QTcpServer counting;
  ASSERT_TRUE(counting.listen(QHostAddress::LocalHost));
  const QString hostile = QString("<img src=\"http://127.0.0.1:%1/x\">").arg(counting.serverPort());
  const QString longPreview =
      "The harbour office asks every skipper to read the new mooring rules before Friday, because the pontoons "
      "on the east side close for repairs and the boats there move to the outer wall for three weeks.";
  // The scale and snippet have defaults, so a row names them only when it departs from normal text
  // size or the short preview.
  struct Case {
    const char *name;
    QString subject;
    std::optional<QString> code;
    std::optional<QUrl> link;
    bool signIn;
    double scale = 1.0;
    QString snippet = "Hello   there,\n\n  see you";
  };
  // The same three layouts run at scale 1.0 and again at 1.2, where the larger text is likeliest
  // to overflow the card.
  const Case cases[] = {
      {"four-buttons", "(markup) " + hostile, std::nullopt, std::nullopt, false},
      {"five-buttons-code", "", QString("482913"), QUrl("https://example.org/login"), true},
      {"long-preview", "Mooring rules", std::nullopt, std::nullopt, false, 1.0, longPreview},
      {"four-buttons-scale-1.2", "(markup) " + hostile, std::nullopt, std::nullopt, false, 1.2},
      {"five-buttons-code-scale-1.2", "", QString("482913"), QUrl("https://example.org/login"), true, 1.2},
      {"long-preview-scale-1.2", "Mooring rules", std::nullopt, std::nullopt, false, 1.2, longPreview},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the panel is asked for, so that it is laid out at the row's scale.
    Prefs::shared().setTextScale(c.scale);
    presenter.showPanel(message(c.subject, c.snippet), c.code, c.link, QString("Preview"));
    ASSERT_TRUE(QTest::qWaitFor([] { return panelWindow() != nullptr; }, 60000));
    QQuickWindow *w = panelWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 60000));
    const QRect screen = w->screen()->geometry();
    EXPECT_EQ(w->y(), screen.y());
    // Centres a window 460 wide: on a screen 1280 wide that starts at x 0, the panel has to sit at
    // (1280 - 460) / 2 = 410. Adding the screen's own origin keeps this right on a second monitor.
    EXPECT_EQ(w->x(), screen.x() + (screen.width() - 460) / 2);
    // An alert that arrives on its own must not take the keyboard from the program in use; the
    // flag goes only once a reply is started.
    EXPECT_TRUE(w->flags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_EQ(findItem(w->contentItem(), "notchSubject")->property("text").toString(),
              c.subject.isEmpty() ? "(No subject)" : c.subject);
    EXPECT_EQ(findItem(w->contentItem(), "notchButton:Sign in")->isVisible(), c.signIn);
    EXPECT_EQ(findItem(w->contentItem(), "notchCode")->isVisible(), c.code.has_value());
    QTest::qWait(450);  // the entrance
    // Larger text still fits: two lines of preview at most, and every button
    // inside the card.
    EXPECT_LE(findItem(w->contentItem(), "notchPreview")->property("lineCount").toInt(), 2);
    QQuickItem *card = findItem(w->contentItem(), "notchCard");
    QQuickItem *actions = findItem(w->contentItem(), "notchActions");
    // Brings the button row into the card's coordinates, since contains() means something only
    // when both rectangles share an origin. The numbers are printed on failure to show which side
    // overflowed.
    const QRectF actionsInCard = actions->mapRectToItem(card, QRectF(0, 0, actions->width(), actions->height()));
    EXPECT_TRUE(QRectF(0, 0, card->width(), card->height()).contains(actionsInCard))
        << actionsInCard.x() << "," << actionsInCard.y() << " " << actionsInCard.width() << "x" << actionsInCard.height();
    w->grabWindow().save(dir + "/alert-panel-" + c.name + ".png");
    // Checked after the entrance wait, which ran the event loop long enough for an image request
    // to be noticed.
    EXPECT_FALSE(counting.hasPendingConnections());
  }

  // Text scale is a shared preference, so it goes back to 1.0 before the reply part and is not
  // left enlarged for later tests.
  Prefs::shared().setTextScale(1.0);
  presenter.showPanel(message("(markup) " + hostile), std::nullopt, std::nullopt, QString("Preview"));
  ASSERT_TRUE(QTest::qWaitFor([] { return panelWindow() != nullptr; }, 60000));

  // Reply with no account to send from: the typed text and the panel stay.
  QQuickWindow *w = panelWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 60000));
  QTest::qWait(450);  // the entrance
  click(w, findItem(w->contentItem(), "notchButton:Reply"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return findItem(w->contentItem(), "notchReply")->isVisible(); }, 60000));
  // Typing needs keyboard focus, so opening the reply has to lift the flag that was set when the
  // alert appeared.
  EXPECT_FALSE(w->flags() & Qt::WindowDoesNotAcceptFocus);
  QQuickItem *field = findItem(w->contentItem(), "notchReplyField");
  // Key events go to the item with active focus, so typing before the field has it would lose
  // letters.
  ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 60000));
  for (const char ch : std::string("thanks")) QTest::keyClick(w, ch);
  QTest::keyClick(w, Qt::Key_Return);
  QQuickItem *error = findItem(w->contentItem(), "notchError");
  // No account is set up here, so the send fails and the reason has to be shown.
  ASSERT_TRUE(QTest::qWaitFor([&] { return error->isVisible(); }, 60000));
  EXPECT_FALSE(error->property("text").toString().isEmpty());
  EXPECT_EQ(field->property("text").toString(), "thanks");
  EXPECT_TRUE(panelWindow() != nullptr);
  w->grabWindow().save(dir + "/alert-panel-reply-failed.png");

  presenter.hidePanel();
  EXPECT_TRUE(QTest::qWaitFor([] { return panelWindow() == nullptr; }, 60000));
  // The server has listened since before the first row, so this last wait covers a late request
  // from any of the panels shown.
  EXPECT_FALSE(counting.waitForNewConnection(300)) << "the alert fetched a picture named in a subject";
  delegate.quit();
}

}  // namespace
