// The real message web view on a hostile mail: every way of loading aims at
// a loopback peer that counts connections. Nothing may arrive until the
// user allows remote content; then the ordinary picture and style sheet do,
// and nothing that is not a picture, style sheet or font ever does.
#include "peers/counting_server.h"
#include "protocols/mime_parser.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "ui/thread/message_web_profile.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QtPlugin>
#include <QtWebEngineQuick>

#include <memory>

#include <cmath>

Q_IMPORT_QML_PLUGIN(QuirnThreadPlugin)
Q_IMPORT_QML_PLUGIN(QuirnThemePlugin)

using namespace quirn;

// The web engine frees some of its own objects by a base type of another
// size (inside the engine's library, not ours); every other check stays on.
extern "C" const char *__asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

// The scheme and the engine are set up before the test main makes the
// application object, as the program's own main does.
const bool webReady = [] {
  MessageDocumentStore::registerScheme();
  QtWebEngineQuick::initialize();
  return true;
}();

bool waitFor(const std::function<bool()> &done, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(20);
  }
  return true;
}

void settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QTest::qWait(20);
}

QString hostileHTML(const test::CountingServer &server) {
  QFile f(qEnvironmentVariable("QUIRN_SOURCE_DIR") + QStringLiteral("/tests/fixtures/thread/hostile-remote.eml"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  QByteArray raw = f.readAll();
  raw.replace("{HTTP}", QByteArray::number(server.httpPort()));
  raw.replace("{TLS}", QByteArray::number(server.tlsPort()));
  return MIMEParser::read(raw).html.value_or(QString());
}

// Cards of one sender, each a banner over its body, as a card shows them.
struct Scene {
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
  QList<QQuickItem *> cards;

  Scene(const QString &html, int count) {
    // The modules as the program holds them, in its resources.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quirn.Thread\nWindow { width: 640; height: 1300; visible: true\n"
                      "  property alias cards: column\n"
                      "  Column { id: column; width: 640 } }",
                      QUrl());
    window.reset(qobject_cast<QQuickWindow *>(component.create()));
    if (!window) {
      ADD_FAILURE() << component.errorString().toStdString();
      return;
    }
    QQmlComponent card(&engine);
    card.loadUrl(QUrl("qrc:/Quirn/Thread/MessageBody.qml"));
    if (!card.isReady()) {
      for (const QQmlError &e : card.errors()) ADD_FAILURE() << e.toString().toStdString();
      return;
    }
    auto *column = window->property("cards").value<QQuickItem *>();
    for (int i = 0; i < count; ++i) {
      auto *item = qobject_cast<QQuickItem *>(card.createWithInitialProperties(
          {{"parsedHTML", html}, {"displayBody", html}, {"senderEmail", "Sender@Hostile.example"}}));
      if (!item) {
        ADD_FAILURE() << card.errorString().toStdString();
        return;
      }
      item->setParentItem(column);
      item->setParent(window.get());
      cards << item;
    }
  }
  QObject *content(int i) const { return cards[i]->property("content").value<QObject *>(); }
  QObject *web(int i) const { return cards[i]->property("webView").value<QObject *>(); }
  bool loaded(int i) const { return web(i)->property("loaded").toBool(); }
  QUrl shown(int i) const { return web(i)->property("webView").value<QObject *>()->property("url").toUrl(); }
  qint64 renderer(int i) const {
    return web(i)->property("webView").value<QObject *>()->property("renderProcessPid").toLongLong();
  }
  // The banner's menu item, as the user picks it.
  void pick(int i, const char *item) const {
    QObject *menuItem = cards[i]->findChild<QObject *>(QString::fromLatin1(item));
    ASSERT_NE(menuItem, nullptr) << item;
    ASSERT_TRUE(QMetaObject::invokeMethod(menuItem, "triggered"));
  }
};

class LinkCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl &url) { opened << url; }
};

// A body of coloured stripes, 400 px each, at a given zoom.
QColor stripeColour(int i) { return QColor::fromHsv((i * 47) % 360, 200, 90 + (i * 29) % 150); }

QString stripesHTML(int count) {
  QString html = QStringLiteral("<html><body>");
  for (int i = 0; i < count; ++i)
    html += QStringLiteral("<div style=\"height:400px;background:%1\"></div>").arg(stripeColour(i).name());
  return html + QStringLiteral("</body></html>");
}

bool near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
}


}  // namespace

TEST(MessageWebView, HostileMailReachesNothingUntilAllowed) {
  ASSERT_TRUE(webReady);
  test::CountingServer server;
  const QString html = hostileHTML(server);
  ASSERT_TRUE(html.contains("The mail is shown."));
  LinkCatcher links;
  QDesktopServices::setUrlHandler("http", &links, "open");
  Prefs::shared().setTrustedImageSenders({});

  Scene scene(html, 3);
  ASSERT_EQ(scene.cards.size(), 3);
  ASSERT_TRUE(waitFor([&] { return scene.loaded(0) && scene.loaded(1) && scene.loaded(2); })) << "the mail was never shown";
  // One renderer draws every body: what follows holds between pages in it.
  ASSERT_TRUE(waitFor([&] { return scene.renderer(0) > 0 && scene.renderer(1) > 0 && scene.renderer(2) > 0; }));
  EXPECT_EQ(scene.renderer(1), scene.renderer(0));
  EXPECT_EQ(scene.renderer(2), scene.renderer(0));
  ASSERT_TRUE(waitFor([&] { return scene.content(0)->property("imagesHidden").toBool(); }));
  EXPECT_EQ(scene.content(0)->property("trackerText").toString(), "No trackers found");
  // The body grows to its content (a 100 px block and more), not the first 60.
  EXPECT_TRUE(waitFor([&] { return scene.web(0)->property("implicitHeight").toDouble() > 140; }))
      << scene.web(0)->property("implicitHeight").toDouble();
  const QUrl shown = scene.shown(0);

  // The form's button and the ping link stand at the top of the first body.
  const QPointF origin = scene.web(0)->property("webView").value<QQuickItem *>()->mapToScene(QPointF(0, 0));
  QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, (origin + QPointF(150, 20)).toPoint());
  QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, (origin + QPointF(150, 70)).toPoint());
  settle(5000);
  EXPECT_EQ(server.connections(), 0) << server.paths().join(' ').toStdString();
  EXPECT_TRUE(scene.loaded(0));
  // The ping link points into the page itself: at most the fragment moves.
  EXPECT_EQ(scene.shown(0).adjusted(QUrl::RemoveFragment), shown) << scene.shown(0).toString().toStdString();
  EXPECT_TRUE(links.opened.isEmpty());

  // Positive control: "Load Images Once" lets this card, and only it, reach the peer.
  scene.pick(0, "loadOnce");
  EXPECT_TRUE(waitFor([&] { return server.paths().contains("/ordinary.png"); }))
      << server.paths().join(' ').toStdString();
  settle(1000);
  EXPECT_EQ(server.paths().count("/ordinary.png"), 1);
  EXPECT_FALSE(scene.content(0)->property("imagesHidden").toBool());
  EXPECT_TRUE(scene.content(1)->property("imagesHidden").toBool());
  EXPECT_TRUE(Prefs::shared().trustedImageSenders().isEmpty());

  // "Always for This Sender" on the second card opens it and the sender's third.
  scene.pick(1, "trustSender");
  EXPECT_EQ(Prefs::shared().trustedImageSenders(), QStringList{"sender@hostile.example"});
  EXPECT_TRUE(waitFor([&] { return server.paths().count("/ordinary.png") >= 3; }))
      << server.paths().join(' ').toStdString();
  EXPECT_TRUE(waitFor([&] {
    return !scene.content(1)->property("imagesHidden").toBool() && !scene.content(2)->property("imagesHidden").toBool();
  }));
  settle(1000);
  for (const char *never : {"/refresh", "/prefetch", "/preload", "/icon.png", "/script.js", "/form", "/ping",
                            "/iframe", "/object", "/embed", "/inline-script", "/import.css"}) {
    SCOPED_TRACE(never);
    EXPECT_FALSE(server.paths().contains(never));
  }
  Prefs::shared().setTrustedImageSenders({});
  QDesktopServices::unsetUrlHandler("http");
}

// The warm page a window keeps: the empty body, loaded by itself once the
// window is drawn, whether it is there from the start or comes into a window
// already shown; the renderer it runs then draws the first message, and the
// page itself never shows or reaches anything.
TEST(MessageWebView, WarmPageHoldsNoMailAndRunsTheBodiesRenderer) {
  ASSERT_TRUE(webReady);
  const struct {
    const char *name;
    bool fromTheStart;
  } cases[] = {{"in the window from the start", true}, {"added to a window already drawn", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    test::CountingServer server;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent frame(&engine);
    frame.setData(QByteArray("import QtQuick\nimport Quirn.Thread\nWindow { width: 200; height: 200; visible: true\n") +
                      (c.fromTheStart ? "  WarmMessageView { objectName: \"warm\" }\n" : "") + "}",
                  QUrl());
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(frame.create()));
    ASSERT_TRUE(window) << frame.errorString().toStdString();
    QObject *warm = window->findChild<QObject *>("warm");
    QQmlComponent later(&engine, QUrl("qrc:/Quirn/Thread/WarmMessageView.qml"));
    if (!c.fromTheStart) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
      QSignalSpy swapped(window.get(), &QQuickWindow::frameSwapped);
      ASSERT_TRUE(swapped.wait(60000) || swapped.size() > 0);
      settle(200);
      auto *item = qobject_cast<QQuickItem *>(later.create());
      ASSERT_TRUE(item) << later.errorString().toStdString();
      item->setParent(window.get());
      item->setParentItem(window->contentItem());
      warm = item;
    }
    ASSERT_NE(warm, nullptr);
    ASSERT_TRUE(waitFor([&] { return warm->property("ready").toBool(); })) << "the warm page never loaded";
    QObject *view = warm->property("view").value<QObject *>();
    QObject *page = view->property("webView").value<QObject *>();
    EXPECT_TRUE(view->property("html").toString().isEmpty());
    const QUrl shown = page->property("url").toUrl();
    EXPECT_EQ(shown.scheme().toLatin1(), MessageDocumentStore::scheme());
    ASSERT_TRUE(waitFor([&] { return page->property("renderProcessPid").toLongLong() > 0; }));
    const qint64 renderer = page->property("renderProcessPid").toLongLong();

    Scene scene(hostileHTML(server), 1);
    ASSERT_EQ(scene.cards.size(), 1);
    ASSERT_TRUE(waitFor([&] { return scene.loaded(0) && scene.renderer(0) > 0; })) << "the mail was never shown";
    EXPECT_EQ(scene.renderer(0), renderer);
    EXPECT_EQ(page->property("url").toUrl(), shown);
    settle(1000);
    EXPECT_EQ(server.connections(), 0) << server.paths().join(' ').toStdString();
  }
}

// Clicks on a real body: only http, https and mailto leave it, and the
// message stays shown whatever was clicked.
TEST(MessageWebView, LinksLeaveOnlyForWebAndMail) {
  ASSERT_TRUE(webReady);
  struct Row {
    const char *name;
    const char *href;
    const char *target;
    const char *expectOpened;  // the URL a handler saw, or "" for nothing
    bool mailto;
  };
  const Row rows[] = {
      {"http link", "http://example.invalid/a", "", "http://example.invalid/a", false},
      {"target=_blank", "https://example.invalid/b", "_blank", "https://example.invalid/b", false},
      {"mailto", "mailto:ann@example.com?subject=Hi", "", "", true},
      {"file:", "file:///etc/hostname", "", "", false},
      {"smb:", "smb://host.invalid/share", "", "", false},
      {"javascript:", "javascript:void(0)", "", "", false},
      {"custom scheme", "quirn-custom:thing", "", "", false},
  };
  QString page = "<html><body>";
  int y = 0;
  for (const Row &row : rows) {
    page += QString("<a href=\"%1\" target=\"%2\" style=\"position:absolute; left:0; top:%3px; width:300px; "
                    "height:30px; display:block\">%4</a>")
                .arg(QString(row.href).toHtmlEscaped(), row.target)
                .arg(y)
                .arg(row.name);
    y += 40;
  }
  page += "<div style=\"height:400px\"></div></body></html>";

  LinkCatcher links;
  const auto schemes = {"http", "https", "file", "smb", "quirn-custom"};
  for (const char *scheme : schemes) QDesktopServices::setUrlHandler(scheme, &links, "open");
  const std::shared_ptr<void> unset(nullptr, [&](void *) {
    for (const char *scheme : schemes) QDesktopServices::unsetUrlHandler(scheme);
  });
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nWindow { width: 400; height: 500; visible: true\n"
                    "  property alias holder: item\n  Item { id: item; anchors.fill: parent } }",
                    QUrl());
  std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
  ASSERT_NE(window, nullptr) << component.errorString().toStdString();
  QQmlComponent body(&engine, QUrl("qrc:/Quirn/Thread/MessageWebView.qml"));
  auto *view = qobject_cast<QQuickItem *>(body.createWithInitialProperties({{"width", 400}, {"height", 500}}));
  ASSERT_NE(view, nullptr) << body.errorString().toStdString();
  view->setParent(window.get());
  view->setParentItem(window->property("holder").value<QQuickItem *>());
  view->setProperty("html", page);
  ASSERT_TRUE(waitFor([&] { return view->property("loaded").toBool(); }));
  QObject *web = view->property("webView").value<QObject *>();
  const QUrl shown = web->property("url").toUrl();
  AppState &app = AppState::shared();

  y = 15;
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    links.opened.clear();
    app.setShowAddAccount(false);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(100, y));
    y += 40;
    if (*row.expectOpened) {
      EXPECT_TRUE(waitFor([&] { return !links.opened.isEmpty(); }));
      EXPECT_EQ(links.opened.value(0), QUrl(row.expectOpened));
    } else if (row.mailto) {
      // Without an account the link asks for one; with one it opens a draft.
      EXPECT_TRUE(waitFor([&] { return app.showAddAccount(); }));
    } else {
      settle(1500);
      EXPECT_TRUE(links.opened.isEmpty()) << links.opened.value(0).toString().toStdString();
    }
    EXPECT_TRUE(view->property("loaded").toBool());
    EXPECT_EQ(web->property("url").toUrl(), shown);
  }
}

// The barrier alone, under a page with no policy of its own and scripts on:
// nothing reaches the peer unless the page's token was allowed remote
// content, and then only pictures, style sheets and fonts.
TEST(MessageWebView, BarrierHoldsBackAPageWithoutAPolicy) {
  ASSERT_TRUE(webReady);
  test::CountingServer server;
  const QString origin = QString("http://127.0.0.1:%1").arg(server.httpPort());
  const QString page = QString("<html><head><link rel=\"preconnect\" href=\"%1/\">"
                               "<link rel=\"stylesheet\" href=\"%1/sheet.css\"></head><body><p>plain</p>"
                               "<img src=\"%1/picture.png\"><iframe src=\"%1/frame\"></iframe>"
                               "<script>fetch('%1/fetch'); new Image().src = '%1/script.png';</script>"
                               "</body></html>")
                           .arg(origin);
  MessageDocumentStore &documents = MessageWebProfile::shared().documents();
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nimport QtWebEngine\nWindow { width: 400; height: 300; visible: true\n"
                    "  property alias web: view\n  WebEngineView { id: view; anchors.fill: parent } }",
                    QUrl());
  std::unique_ptr<QObject> window(component.create());
  ASSERT_NE(window, nullptr) << component.errorString().toStdString();
  QObject *web = window->property("web").value<QObject *>();
  web->setProperty("profile", QVariant::fromValue(MessageWebProfile::shared().profile()));

  const auto show = [&](bool allowRemote) {
    const QUrl url = documents.add(page, allowRemote);
    web->setProperty("url", url);
    EXPECT_TRUE(waitFor([&] { return web->property("loadProgress").toInt() == 100 && !web->property("loading").toBool(); }));
    return url;
  };
  const QUrl held = show(false);
  settle(3000);
  EXPECT_EQ(server.connections(), 0) << server.paths().join(' ').toStdString();
  documents.remove(held);

  const QUrl allowed = show(true);
  EXPECT_TRUE(waitFor([&] { return server.paths().contains("/picture.png") && server.paths().contains("/sheet.css"); }))
      << server.paths().join(' ').toStdString();
  settle(1000);
  for (const char *never : {"/frame", "/fetch"}) {
    SCOPED_TRACE(never);
    EXPECT_FALSE(server.paths().contains(never));
  }
  documents.remove(allowed);
}
// Long bodies in a scrolled conversation: each page is only a band about
// what shows, however long the mail, and a page a screen or more out of
// sight is not drawn at all. Wherever the conversation is scrolled to (in
// steps inside the band, jumps past it, into the next mail, the ends) what
// shows on screen is the part of the mail that belongs there.
TEST(MessageWebView, LongBodiesDrawOnlyABandThatFollowsTheConversation) {
  ASSERT_TRUE(webReady);
  constexpr int kStripes = 40, kStripe = 400, kScreen = 500;
  const struct {
    const char *name;
    double scale;
  } zooms[] = {{"at zoom 1.0", 1.0}, {"at zoom 1.1", 1.1}};
  for (const auto &zoom : zooms) {
    SCOPED_TRACE(zoom.name);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent frame(&engine);
    frame.setData(QString("import QtQuick\nWindow { width: 600; height: %1; visible: true; color: \"white\"\n"
                          "  property alias flick: flick\n  property alias column: column\n"
                          "  Flickable { id: flick; anchors.fill: parent; contentHeight: column.height\n"
                          "    Column { id: column; width: 600; spacing: 20 } } }")
                      .arg(kScreen)
                      .toUtf8(),
                  QUrl());
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(frame.create()));
    ASSERT_TRUE(window) << frame.errorString().toStdString();
    auto *flick = window->property("flick").value<QQuickItem *>();
    auto *column = window->property("column").value<QQuickItem *>();
    QQmlComponent card(&engine, QUrl("qrc:/Quirn/Thread/MessageBody.qml"));
    ASSERT_TRUE(card.isReady()) << card.errorString().toStdString();
    // A short mail first, as a conversation has, so no long body starts at the top.
    const QString html = stripesHTML(kStripes);
    QList<QObject *> views;
    for (const QString &body : {QStringLiteral("<p>Short reply</p>"), html, html}) {
      auto *item = qobject_cast<QQuickItem *>(card.createWithInitialProperties(
          {{"parsedHTML", body}, {"displayBody", body}, {"senderEmail", "a@example.org"}, {"scale", zoom.scale}}));
      ASSERT_TRUE(item) << card.errorString().toStdString();
      item->setParentItem(column);
      item->setParent(window.get());
      item->setWidth(600);
      views << item->property("webView").value<QObject *>();
      ASSERT_NE(views.last(), nullptr);
    }
    const double full = kStripes * kStripe * zoom.scale;
    const auto topOf = [&](int i) { return qobject_cast<QQuickItem *>(views[i])->mapToItem(column, QPointF(0, 0)).y(); };
    const auto pageOf = [&](int i) { return views[i]->property("webView").value<QQuickItem *>(); };
    // Every body measured and the conversation laid out around them.
    ASSERT_TRUE(waitFor([&] {
      for (QObject *v : views)
        if (!v->property("loaded").toBool()) return false;
      return views[2]->property("implicitHeight").toDouble() > full && topOf(1) > 0 &&
             column->height() >= topOf(2) + views[2]->property("implicitHeight").toDouble();
    })) << views[2]->property("implicitHeight").toDouble();

    // Each row scrolls the conversation to a point of a mail (or an end);
    // every point of the screen must then show the stripe of the mail at it.
    const double tops[] = {0, topOf(1), topOf(2)};
    const double bottom = flick->property("contentHeight").toDouble() - kScreen;
    const struct {
      const char *name;
      double contentY;
    } rows[] = {{"the top", 0},
                {"a small step", 120},
                {"a jump into the middle", tops[1] + full / 2},
                {"steps down inside the band", tops[1] + full / 2 + 150},
                {"past the band's edge", tops[1] + full / 2 + 600},
                {"across into the next mail", tops[2] - kScreen / 2},
                {"the end", bottom},
                {"back to the middle of the first", tops[1] + full / 3},
                {"back to the top", 0}};
    for (const auto &row : rows) {
      SCOPED_TRACE(row.name);
      flick->setProperty("contentY", row.contentY);
      QString wrong;
      const bool drawn = waitFor([&] {
        const QImage shot = window->grabWindow();
        wrong.clear();
        for (int y = 10; y < kScreen; y += 40)
          for (int i : {1, 2}) {
            const double inPage = (row.contentY + y - tops[i]) / zoom.scale - 2;  // the body's 2 px padding
            if (inPage < 0 || inPage >= kStripes * kStripe) continue;
            const double into = std::fmod(inPage, kStripe);
            if (into < 6 || into > kStripe - 6) continue;  // the rounding at a stripe's edge
            const QColor want = stripeColour(int(inPage / kStripe));
            const QColor got = shot.pixelColor(300, y);
            if (!near(got, want)) wrong += QString(" y=%1: %2 for %3").arg(y).arg(got.name(), want.name());
          }
        return wrong.isEmpty();
      }, 20000);
      EXPECT_TRUE(drawn) << wrong.toStdString();
      for (int i : {1, 2}) {
        SCOPED_TRACE(i);
        // However long the mail, the page is at most twice the screen's height,
        // and drawn only within a screen of what shows.
        EXPECT_LE(pageOf(i)->height(), 2 * kScreen);
        const double above = tops[i] - (row.contentY + kScreen), below = row.contentY - (tops[i] + full);
        if (above > kScreen + 10 || below > kScreen + 10) EXPECT_FALSE(pageOf(i)->isVisible());
        if (above < 0 && below < 0) EXPECT_TRUE(pageOf(i)->isVisible());
      }
    }
  }
}

// Outside a conversation (the compose window's quote) nothing scrolls the
// page for it: a body taller than its view scrolls under the wheel itself.
TEST(MessageWebView, ABodyOutsideAConversationScrollsItself) {
  ASSERT_TRUE(webReady);
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent frame(&engine);
  frame.setData("import QtQuick\nimport Quirn.Thread\nWindow { width: 600; height: 220; visible: true\n"
                "  property alias view: view\n  MessageWebView { id: view; anchors.fill: parent } }",
                QUrl());
  std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(frame.create()));
  ASSERT_TRUE(window) << frame.errorString().toStdString();
  QObject *view = window->property("view").value<QObject *>();
  view->setProperty("html", stripesHTML(3));
  ASSERT_TRUE(waitFor([&] { return view->property("loaded").toBool(); }));
  ASSERT_TRUE(waitFor([&] { return near(window->grabWindow().pixelColor(300, 100), stripeColour(0)); }));
  const bool scrolled = waitFor([&] {
    QWheelEvent wheel(QPointF(300, 100), window->mapToGlobal(QPointF(300, 100)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window.get(), &wheel);
    QTest::qWait(100);
    return !near(window->grabWindow().pixelColor(300, 100), stripeColour(0));
  }, 20000);
  EXPECT_TRUE(scrolled) << "the quote's page did not scroll";
}

#include "test_message_web_view.moc"
