// A reply's quote in the compose window is the locked-down message web view:
// it shows once opened, and a picture in it aimed at a loopback peer that
// counts connections reaches nothing.
#include "peers/counting_server.h"
#include "ui/compose/compose_model.h"
#include "ui/compose/compose_windows.h"

#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace quirn;

namespace {

// Milliseconds, so two minutes: an upper limit for a slow machine, since each wait that takes it
// returns as soon as its condition holds.
constexpr int kWait = 120000;

// Lets `ms` milliseconds pass in 20 ms slices of qWait, which keep the event loop running; a plain
// sleep would stop the window's own work meanwhile.
void settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QTest::qWait(20);
}

TEST(ComposeQuote, ReplyQuoteShowsInTheWebViewAndLoadsNothingRemote) {
  test::CountingServer server;
  // The server's ports are known only at run time, so the quote's HTML is put together here from
  // both, the plain and the TLS one.
  const QString http = QString::number(server.httpPort()), tls = QString::number(server.tlsPort());
  QQmlEngine qml;
  qml.addImportPath(QStringLiteral("qrc:/"));
  // Declared after the engine it is given, so it is destroyed before it.
  ComposeWindows windows(qml, ComposeContext{});
  ComposeDraft reply;
  reply.subject = "Re: Lunch";
  reply.inReplyTo = "<lunch@example.org>";
  // Three separate ways out: a picture over http, one over https and a stylesheet. Fetching any of
  // them would connect to the counting server.
  reply.quotedHTML = "<p>Carol wrote: <b>noon</b> suits me</p>"
                     "<img src=\"http://127.0.0.1:" + http + "/x\">"
                     "<img src=\"https://127.0.0.1:" + tls + "/y.png\">"
                     "<link rel=\"stylesheet\" href=\"http://127.0.0.1:" + http + "/s.css\">";
  QQuickWindow *w = windows.open(reply);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w, kWait));
  auto *model = w->property("model").value<ComposeModel *>();
  // Closed, the quote makes no page.
  EXPECT_EQ(w->findChild<QObject *>("quoteWebView"), nullptr);
  EXPECT_EQ(w->findChild<QObject *>("quoteToggle")->property("text").toString(), "▸ Quoted text");

  model->setShowQuote(true);
  QObject *view = nullptr;
  // The condition stores what it finds, so `view` is set once the wait succeeds; the item need not
  // exist as soon as setShowQuote returns.
  ASSERT_TRUE(QTest::qWaitFor([&] { return (view = w->findChild<QObject *>("quoteWebView")) != nullptr; }, kWait));
  EXPECT_EQ(view->property("html").toString(), *reply.quotedHTML);
  EXPECT_FALSE(view->property("loadRemote").toBool());
  EXPECT_FALSE(view->property("dark").toBool());
  EXPECT_DOUBLE_EQ(view->property("scale").toDouble(), 0.9);
  auto *item = qobject_cast<QQuickItem *>(view);
  EXPECT_TRUE(QTest::qWaitFor([&] { return item->height() == 220.0; }, kWait)) << item->height();
  // No connections would prove nothing about a page that never loaded, so the test first waits for
  // the page, then for its report of blocked content, and counts last.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->property("loaded").toBool(); }, kWait)) << "the quote was never shown";
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->property("blockedRemote").toBool(); }, kWait))
      << "the page did not report the remote picture it kept out";
  // A request that must not come cannot be waited for; five more seconds give a late one time to
  // be counted.
  settle(5000);
  EXPECT_EQ(server.connections(), 0);
  EXPECT_EQ(w->findChild<QObject *>("quoteToggle")->property("text").toString(), "▾ Quoted text");

  model->markSent();
  w->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return windows.count() == 0; }, kWait));
}

// With the quote open the toolbar stays inside the window, with Cc and Bcc
// open too; the quote keeps its 220 while there is room for it.
TEST(ComposeQuote, TheToolbarStaysInTheWindowWithTheQuoteOpen) {
  QQmlEngine qml;
  qml.addImportPath(QStringLiteral("qrc:/"));
  ComposeWindows windows(qml, ComposeContext{});
  const struct {
    const char *name;
    bool cc;
    double quoteHeight;  // 0: any that fits
  } cases[] = {{"To alone", false, 220}, {"with Cc and Bcc", true, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ComposeDraft reply;
    reply.subject = "Re: Lunch";
    reply.to = {Address{QString("Carol"), "carol@example.org"}};
    reply.quotedHTML = "<p>Carol wrote: noon suits me</p>";
    QString body;
    // Sixty paragraphs make the body compete with the quote for the window's height.
    for (int i = 0; i < 60; ++i) body += QStringLiteral("<p>Line %1 of the reply</p>").arg(i);
    reply.html = body;
    QQuickWindow *w = windows.open(reply);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, kWait));
    auto *model = w->property("model").value<ComposeModel *>();
    model->setShowCc(c.cc);
    model->setShowQuote(true);
    QQuickItem *view = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (view = w->findChild<QQuickItem *>("quoteWebView")) != nullptr; }, kWait));
    QTest::qWait(500);
    for (const char *name : {"composeSend", "composeDiscard", "composeAttach"}) {
      auto *button = w->findChild<QQuickItem *>(name);
      ASSERT_NE(button, nullptr) << name;
      // Scene coordinates start at the window's top, so the bottom edge compares directly with its
      // height: in a window 640 high, a button from 610 to 634 passes and one ending at 650 fails.
      const QRectF r = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
      EXPECT_LE(r.bottom(), w->height()) << name << " ends at " << r.bottom() << " in a window " << w->height() << " high";
    }
    const QRectF quote = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
    EXPECT_GE(quote.height(), 60);
    // The first case demands exactly 220; the second has 0 here and is held only to the minimum of
    // 60 above.
    if (c.quoteHeight > 0) EXPECT_EQ(view->height(), c.quoteHeight);
    model->markSent();
    w->close();
    // Both cases share `windows`, so the next one starts only when this window has left the count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows.count() == 0; }, kWait));
  }
}

}  // namespace
