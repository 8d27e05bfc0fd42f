// The real message card in a window: what it shows collapsed, expanded,
// loading and failed, the clicks it answers, and the hostile mail reaching
// nothing through it until "Load Images Once".
#include "peers/counting_server.h"
#include "protocols/mime_parser.h"
#include "settings/prefs.h"
#include "ui/thread/card_inputs.h"
#include "ui/thread/message_web_profile.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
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

// The plugins are linked in statically; this reference keeps the linker from leaving them out,
// without which the QML imports would not resolve.
Q_IMPORT_QML_PLUGIN(QuirnThreadPlugin)
Q_IMPORT_QML_PLUGIN(QuirnThemePlugin)

using namespace quirn;

// The web engine frees some of its own objects by a base type of another
// size (inside the engine's library, not ours); every other check stays on.
extern "C" const char *__asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

// Runs before main(), and so before an application object made there: Qt wants custom URL schemes
// registered and QtWebEngineQuick::initialize() called ahead of it, the schemes first. Each test
// asserts the flag.
const bool webReady = [] {
  MessageDocumentStore::registerScheme();
  QtWebEngineQuick::initialize();
  return true;
}();

// Polls every 20 ms with the event loop running, so QML and the web engine go on working
// meanwhile. The condition is tried before the clock, so one that already holds returns at once. A
// timeout is reported just by the return value.
bool waitFor(const std::function<bool()> &done, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(20);
  }
  return true;
}

// For showing that something does not happen: there is no condition to wait for, so the full time
// passes with events still handled.
void settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QTest::qWait(20);
}

// The snippet's runs of spaces, line breaks and a tab must come out as single spaces, "Hello there
// friend"; the capitals in the address must survive in the details. There is no Cc.
MailMessage message(bool flagged = false) {
  MailMessage m;
  m.id = "m1";
  m.folder = "INBOX";
  m.from = {QString("Ann Lee"), "Ann@Example.com"};
  m.to = {{QString("Bo"), "bo@example.com"}};
  m.date = QDateTime(QDate(2024, 3, 14), QTime(14, 5), QTimeZone::utc());
  m.snippet = "Hello \n\n  there\tfriend";
  m.flagged = flagged;
  return m;
}

ParsedMessage parsedHTML(const QString &html) {
  ParsedMessage p;
  p.html = html;
  return p;
}

// One card in a window, given the host's inputs.
struct CardScene {
  // Declared before the window, so destroyed after it: the card in the window still needs its
  // engine while it is taken down.
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
  // Both this and msg belong to the window and go with it. card stays null when the set-up fails,
  // so a test asserts it before using the rest of the scene.
  QQuickItem *card = nullptr;
  CardMessage *msg = nullptr;

  CardScene(const MailMessage &m, std::optional<ParsedMessage> parsed, const QString &error, bool expanded,
            const QString &translated = {}, bool inFlickable = false) {
    // The modules' own files sit under qrc:/, as the program's engine finds them.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    // Both windows offer an alias named holder, so the card is placed the same way in either. For
    // the Flickable it is the contentItem, which moves with contentY, and 3000 of content in a
    // window of 400 leaves room to scroll.
    component.setData(inFlickable ? "import QtQuick\nWindow { width: 700; height: 400; visible: true\n"
                                    "  property alias holder: flick.contentItem\n  property alias flick: flick\n"
                                    "  Flickable { id: flick; anchors.fill: parent; contentWidth: 700;\n"
                                    "    contentHeight: 3000 } }"
                                  : "import QtQuick\nWindow { width: 700; height: 900; visible: true\n"
                                    "  property alias holder: item\n  Item { id: item; width: 700 } }",
                      QUrl());
    window.reset(qobject_cast<QQuickWindow *>(component.create()));
    // gtest's ASSERT macros return from the function and cannot be used in a constructor, so the
    // failure is recorded and card left null.
    if (!window) {
      ADD_FAILURE() << component.errorString().toStdString();
      return;
    }
    msg = new CardMessage(m, window.get());
    CardBody *body = parsed ? new CardBody(*parsed, window.get()) : nullptr;
    QQmlComponent cardComponent(&engine, QUrl("qrc:/Quirn/Thread/MessageCard.qml"));
    if (!cardComponent.isReady()) {
      ADD_FAILURE() << cardComponent.errorString().toStdString();
      return;
    }
    // The values are set before the card's bindings are first evaluated, so it does not pass
    // through a state without them. A mail still loading goes in as a null CardBody pointer.
    card = qobject_cast<QQuickItem *>(cardComponent.createWithInitialProperties(
        {{"message", QVariant::fromValue(msg)},
         {"body", QVariant::fromValue(body)},
         {"loadError", error},
         {"expanded", expanded},
         {"translated", translated},
         {"summarizing", false},
         {"width", 700}}));
    if (!card) {
      ADD_FAILURE() << cardComponent.errorString().toStdString();
      return;
    }
    // Two separate parents: the first makes the window own and delete the card, the second puts it
    // into the visible scene.
    card->setParent(window.get());
    card->setParentItem(window->property("holder").value<QQuickItem *>());
  }
  // By the item tree from the window's root: popups sit in its overlay, and
  // a Flickable's content is no QObject child of it.
  QQuickItem *item(const char *name) const { return itemNamed(window->contentItem(), name); }
  static QQuickItem *itemNamed(QQuickItem *from, const char *name) {
    if (!from) return nullptr;
    if (from->objectName() == QLatin1String(name)) return from;
    for (QQuickItem *child : from->childItems())
      if (QQuickItem *hit = itemNamed(child, name)) return hit;
    return nullptr;
  }
  // isVisible() takes the parents into account, so an item under a hidden parent counts as not
  // shown, as does one that does not exist.
  bool shows(const char *name) const {
    QQuickItem *i = item(name);
    return i && i->isVisible();
  }
  // A null point, which is also (0, 0), means the target's centre. The window receives the click,
  // so the point is mapped to it: an item of 700 by 20 at y 100 is clicked at (350, 110). The
  // target must exist.
  void click(QQuickItem *target, QPointF at = {}) const {
    const QPointF local = at.isNull() ? QPointF(target->width() / 2, target->height() / 2) : at;
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, target->mapToScene(local).toPoint());
  }
  // Ask again after each change of state: the view goes away when the card collapses, and this
  // then gives null.
  QObject *web() const {
    QObject *body = card->property("bodyView").value<QObject *>();
    return body ? body->property("webView").value<QObject *>() : nullptr;
  }
};

}  // namespace

TEST(MessageCardView, WhatEachStateShows) {
  ASSERT_TRUE(webReady);
  ParsedMessage withFile = parsedHTML("<p>Body</p>");
  Attachment file;
  file.filename = "report.pdf";
  file.mimeType = "application/pdf";
  file.size = 1500;
  withFile.attachments = {file};
  struct Row {
    const char *name;
    bool flagged;
    std::optional<ParsedMessage> parsed;
    const char *error;
    bool expanded;
    const char *translated;
    QStringList visible;
    QStringList hidden;
    bool webView;
  };
  // An error takes the place of the body and of the loading row. The web view is expected in just
  // one row, the expanded one with a body and no error.
  const Row rows[] = {
      {"collapsed", false, withFile, "", false, "", {"snippet", "sender", "senderPill", "date"},
       {"recipientsLine", "flagStar", "loadingRow", "attachmentCount"}, false},
      {"collapsed and flagged", true, withFile, "", false, "", {"flagStar", "snippet"}, {"recipientsLine"}, false},
      {"expanded with a file and a translation", true, withFile, "", true, "Bonjour",
       {"recipientsLine", "flagStar", "trackerStatus", "attachmentCount", "chip0", "translation"},
       {"snippet", "loadingRow", "loadError"}, true},
      {"expanded while loading", false, std::nullopt, "", true, "", {"recipientsLine", "loadingRow", "trackerStatus"},
       {"loadError", "attachmentCount", "translation"}, false},
      {"error beats the body", false, withFile, "The server said no.", true, "Bonjour", {"loadError"},
       {"loadingRow", "attachmentCount", "translation"}, false},
      {"collapsed after a failure", false, std::nullopt, "The server said no.", false, "",
       {"collapsedError", "sender", "date"}, {"snippet", "loadError", "loadingRow"}, false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    CardScene scene(message(row.flagged), row.parsed, row.error, row.expanded, row.translated);
    ASSERT_NE(scene.card, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scene.window.get()));
    for (const QString &name : row.visible) {
      SCOPED_TRACE(name.toStdString());
      EXPECT_TRUE(scene.shows(qPrintable(name)));
    }
    for (const QString &name : row.hidden) {
      SCOPED_TRACE(name.toStdString());
      EXPECT_FALSE(scene.shows(qPrintable(name)));
    }
    EXPECT_EQ(scene.web() != nullptr, row.webView);
    // Checked after a failure too, when the snippet is hidden but its item and text are still
    // there.
    if (!row.expanded) {
      EXPECT_EQ(scene.item("snippet")->property("text").toString(), "Hello there friend");
    }
    if (scene.shows("recipientsLine")) {
      EXPECT_EQ(scene.item("recipientsLine")->property("text").toString(), "To: bo@example.com");
    }
    if (scene.shows("attachmentCount")) {
      EXPECT_EQ(scene.item("attachmentCount")->property("text").toString(), "1 Attachment");
    }
    for (const char *errorLine : {"loadError", "collapsedError"})
      if (scene.shows(errorLine)) {
        EXPECT_TRUE(scene.item(errorLine)->property("text").toString().endsWith("The server said no."));
      }
  }
}

TEST(MessageCardView, ClicksOnTheCard) {
  ASSERT_TRUE(webReady);
  CardScene scene(message(), parsedHTML("<p>Body</p>"), "", true);
  ASSERT_NE(scene.card, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(scene.window.get()));
  // The signals are declared in QML and have no C++ member to point to, so the spies name them by
  // string.
  QSignalSpy toggled(scene.card, SIGNAL(toggleRequested()));
  QSignalSpy translate(scene.card, SIGNAL(translateRequested()));
  QSignalSpy summarize(scene.card, SIGNAL(summarizeRequested()));

  // The recipients open the details, and do not toggle the card.
  scene.click(scene.item("recipientsLine"));
  ASSERT_TRUE(waitFor([&] { return scene.card->property("showDetails").toBool(); }));
  QQuickItem *from = nullptr;
  ASSERT_TRUE(waitFor([&] { return (from = scene.item("detailFrom")) && from->isVisible(); }));
  EXPECT_EQ(from->property("text").toString(), "Ann Lee <Ann@Example.com>");
  EXPECT_EQ(scene.item("detailCc"), nullptr);
  EXPECT_EQ(toggled.size(), 0);
  // The recipients close it again.
  scene.click(scene.item("recipientsLine"));
  ASSERT_TRUE(waitFor([&] { return !scene.card->property("showDetails").toBool(); }));
  EXPECT_TRUE(waitFor([&] { return !scene.item("detailFrom") || !scene.item("detailFrom")->isVisible(); }));

  // The date is part of the top row: a click on it toggles.
  scene.click(scene.item("date"));
  EXPECT_TRUE(waitFor([&] { return toggled.size() == 1; }));

  for (const char *button : {"translate", "summarize"}) {
    QQuickItem *b = scene.item(button);
    ASSERT_NE(b, nullptr) << button;
    scene.click(b);
  }
  EXPECT_TRUE(waitFor([&] { return translate.size() == 1 && summarize.size() == 1; }));
  // Still the one toggle from the date: clicks on the buttons must not reach the card.
  EXPECT_EQ(toggled.size(), 1);
}

TEST(MessageCardView, HostileMailThroughTheCardReachesNothingUntilLoadOnce) {
  ASSERT_TRUE(webReady);
  test::CountingServer server;
  QFile f(qEnvironmentVariable("QUIRN_SOURCE_DIR") + QStringLiteral("/tests/fixtures/thread/hostile-remote.eml"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray raw = f.readAll();
  raw.replace("{HTTP}", QByteArray::number(server.httpPort()));
  raw.replace("{TLS}", QByteArray::number(server.tlsPort()));
  // Prefs are shared by the whole process, so both settings are fixed here rather than taken as
  // found; the check after "Load Images Once" needs the list to start empty.
  Prefs::shared().setTrustedImageSenders({});
  Prefs::shared().setBlockTrackers(true);

  CardScene scene(message(), MIMEParser::read(raw), "", true);
  ASSERT_NE(scene.card, nullptr);
  // The page must have loaded first, or zero connections would only show that nothing was
  // displayed.
  ASSERT_TRUE(waitFor([&] { return scene.web() && scene.web()->property("loaded").toBool(); }))
      << "the mail was never shown";
  QObject *remote = scene.card->property("remote").value<QObject *>();
  ASSERT_TRUE(waitFor([&] { return remote->property("imagesHidden").toBool(); }));
  settle(5000);
  EXPECT_EQ(server.connections(), 0) << server.paths().join(' ').toStdString();

  // "Load Images Once", as the banner's menu gives it.
  QObject *once = scene.card->findChild<QObject *>("loadOnce");
  ASSERT_NE(once, nullptr);
  ASSERT_TRUE(QMetaObject::invokeMethod(once, "triggered"));
  // A request that does arrive also shows that the server was reachable, which gives the zero
  // above its meaning.
  EXPECT_TRUE(waitFor([&] { return server.paths().contains("/ordinary.png"); }))
      << server.paths().join(' ').toStdString();
  EXPECT_TRUE(Prefs::shared().trustedImageSenders().isEmpty());

  // The choice belongs to the card: collapsed and expanded again, it holds.
  scene.card->setProperty("expanded", false);
  // Waits for the old view to go, so the next wait sees a new one and not the old page's "loaded".
  ASSERT_TRUE(waitFor([&] { return scene.web() == nullptr; }));
  scene.card->setProperty("expanded", true);
  ASSERT_TRUE(waitFor([&] { return scene.web() && scene.web()->property("loaded").toBool(); }));
  // The same remote object as before the collapse must still hold the choice, and the new view
  // must have taken it over.
  EXPECT_TRUE(remote->property("allowOnce").toBool());
  EXPECT_TRUE(scene.web()->property("loadRemote").toBool());
}

// A wheel over the body: the conversation scrolls unless the movement is
// half again as wide as it is tall, which the page keeps for a wide mail.
TEST(MessageCardView, WheelOverTheBodyScrollsTheConversation) {
  ASSERT_TRUE(webReady);
  struct Row {
    const char *name;
    QPoint angle;
    bool conversationMoves;
  };
  // Half again as wide means a ratio of 1.5. For a dy of 60 the bound is 90: a dx of 120 stays
  // with the page, 72 goes to the conversation. A negative dy scrolls down, the way contentY can
  // move from 0.
  const Row rows[] = {
      {"dy only", QPoint(0, -120), true},
      {"dx/dy 10/5", QPoint(-120, -60), false},
      {"dx/dy 6/5", QPoint(-72, -60), true},
  };
  CardScene scene(message(), parsedHTML("<div style=\"height:2000px\">tall</div>"), "", true, {}, true);
  ASSERT_NE(scene.card, nullptr);
  ASSERT_TRUE(waitFor([&] { return scene.web() && scene.web()->property("loaded").toBool(); }));
  QObject *flick = scene.window->property("flick").value<QObject *>();
  QQuickItem *web = qobject_cast<QQuickItem *>(scene.web());
  ASSERT_NE(web, nullptr);
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    flick->setProperty("contentY", 0);
    // A point of the body inside the window.
    const QPointF inBody = web->mapToScene(QPointF(web->width() / 2, 10));
    ASSERT_LT(inBody.y(), scene.window->height());
    // An angle with no pixel delta and no phase is what a notched mouse wheel sends. Sending it to
    // the window lets Qt Quick pick the item under the point.
    QWheelEvent wheel(inBody, scene.window->mapToGlobal(inBody), QPoint(), row.angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(scene.window.get(), &wheel);
    // The engine answers a wheel event later, and the row that must not move needs the time as
    // well.
    settle(200);
    if (row.conversationMoves) {
      EXPECT_GT(flick->property("contentY").toDouble(), 0);
    } else {
      EXPECT_EQ(flick->property("contentY").toDouble(), 0);
    }
  }
}
