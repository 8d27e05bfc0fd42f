// The invitation card as the thread header shows it: its badge and texts in
// each state, the stored answer in place of the buttons, the three answers
// clicked on the real QML card, and every outside text shown plain.
#include "ui/thread/invite_card_model.h"

#include "peers/counting_server.h"
#include "settings/prefs.h"
#include "support/engine_world.h"
#include "support/invite_fixture.h"
#include "support/test_env.h"
#include "ui/theme/theme.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QQuickStyle>
#include <QTest>
#include <QtPlugin>

#include <cmath>
#include <functional>
#include <memory>


using namespace quirn;
using namespace quirn::test;

namespace {

// The program draws its controls in this style, whose highlighted button is
// filled with the palette the card sets.
const bool programStyle = [] {
  // Qt Quick Controls takes its style when the first QML importing it loads, so the call sits in
  // the initializer of a namespace constant, which runs before main() and thus before any test
  // builds a card.
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  return true;
}();

// The card in a window of its own, on the given engine.
struct CardWindow {
  // Members are destroyed in reverse order, so declaring the engine first keeps it alive until the
  // window and its items are gone.
  QQmlEngine qml;
  std::unique_ptr<QQuickWindow> window;
  // Borrowed from the window's object tree. It stays null when the window or the model is not
  // found, so tests check it before relying on the engine being set.
  InviteCardModel *model = nullptr;

  // The event and message are required properties, so they must be given at creation rather than
  // set afterwards. The engine follows once the model exists. A constructor cannot use ASSERT, so
  // a failed creation returns early with null members and the tests check them.
  CardWindow(const Invitation &event, const MailMessage &message, MailEngine *engine) {
    qml.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&qml);
    component.setData("import QtQuick\nimport Quirn.Theme\nimport Quirn.Thread\n"
                      "Window { id: win; width: 520; height: 180; visible: true; color: Theme.canvasColor\n"
                      "  required property var event\n  required property var message\n"
                      "  InviteCard { x: 12; y: 12; width: 496; event: win.event; message: win.message } }",
                      QUrl("qrc:/invite-card-test.qml"));
    EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
    window.reset(qobject_cast<QQuickWindow *>(component.createWithInitialProperties(
        {{"event", QVariant::fromValue(event)}, {"message", QVariant::fromValue(message)}})));
    if (!window) return;
    model = window->findChild<InviteCardModel *>("inviteCardModel");
    if (model) model->setEngine(engine);
    // Clicks and grabs need a window that is really on screen, hence the wait before the
    // constructor returns.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  QQuickItem *item(const char *name) const { return window->findChild<QQuickItem *>(name); }
  QString text(const char *name) const {
    QQuickItem *i = item(name);
    return i ? i->property("text").toString() : QStringLiteral("<none>");
  }
  // isVisible() also takes hidden parents into account. An item that does not exist counts as not
  // shown, so EXPECT_FALSE(shows(...)) accepts both cases.
  bool shows(const char *name) const {
    QQuickItem *i = item(name);
    return i && i->isVisible();
  }
  // Clicks the item's centre, mapped from its own coordinates to the scene. A failed ASSERT here
  // leaves only this helper; the calling test goes on.
  void click(const char *name) {
    QQuickItem *i = item(name);
    ASSERT_TRUE(i) << name;
    const QPoint centre = i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint();
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre);
  }
};

// Builds the message in memory only. The same calendar text is parsed by the caller, so card event
// and message agree.
MailMessage carrier(const QString &text) {
  MailMessage m;
  m.id = "m-1";
  m.account = "acct1";
  m.messageID = "<inv-1@example.org>";
  m.subject = "Invitation";
  m.from = Address{QString("Carol"), "carol@example.org"};
  m.calendarInvite = text;
  return m;
}

TEST(InviteCardView, WhatTheCardShows) {
  // The month name and the expected texts are English, and QLocale() returns this default, so the
  // machine's own locale must not decide them.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EngineWorld w("invite-card-states");
  struct Row {
    const char *name;
    QStringList lines;
    // Event UID to answer word, put in place of all stored answers before the row's card is built.
    StringMap stored;
    std::function<void(const CardWindow &)> check;
  };
  const QList<Row> rows = {
      {"timed, with place and organizer",
       {"SUMMARY:Team sync", "LOCATION:Room 4", "ORGANIZER;CN=Carol:mailto:carol@example.org"},
       {},
       [](const CardWindow &c) {
         EXPECT_EQ(c.text("inviteMonth"), QLocale().standaloneMonthName(3, QLocale::ShortFormat).toUpper());
         EXPECT_EQ(c.text("inviteDay"), "10");
         EXPECT_EQ(c.text("inviteTitle"), "Team sync");
         // Only the dash between start and end is checked, not the clock times.
         EXPECT_TRUE(c.text("inviteTime").contains(" \u2013 "));
         EXPECT_TRUE(c.text("inviteLocation").endsWith("Room 4"));
         EXPECT_EQ(c.text("inviteOrganizer"), "Organizer: Carol");
         EXPECT_TRUE(c.shows("inviteAccept"));
         EXPECT_TRUE(c.shows("inviteMaybe"));
         EXPECT_TRUE(c.shows("inviteDecline"));
         EXPECT_FALSE(c.shows("inviteAnswered"));
       }},
      {"an organizer with an empty name, an empty location",
       {"SUMMARY:Team sync", "LOCATION:", "ORGANIZER;CN=\"\":mailto:carol@example.org"},
       {},
       [](const CardWindow &c) {
         // An empty CN must not give an empty organizer line; the address takes its place.
         EXPECT_EQ(c.text("inviteOrganizer"), "Organizer: carol@example.org");
         EXPECT_FALSE(c.shows("inviteLocation"));
       }},
      {"TENTATIVE stored: the answer line alone",
       {"SUMMARY:Team sync", "ORGANIZER:mailto:carol@example.org"},
       {{"ev-1@example.org", "TENTATIVE"}},
       [](const CardWindow &c) {
         EXPECT_TRUE(c.shows("inviteAnswered"));
         EXPECT_TRUE(c.text("inviteAnswered").endsWith("You answered: Tentative"));
         EXPECT_FALSE(c.shows("inviteAccept"));
       }},
      {"an unknown stored word: the buttons",
       {"SUMMARY:Team sync"},
       {{"ev-1@example.org", "Accepted"}},
       [](const CardWindow &c) {
         // Stored words count only in their exact form: "Accepted" is not "ACCEPTED", so the event
         // is treated as unanswered.
         EXPECT_FALSE(c.shows("inviteAnswered"));
         EXPECT_TRUE(c.shows("inviteAccept"));
       }},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    // Must come before the card is built, so that it starts with this row's answers and none from
    // the row before.
    Prefs::shared().setRSVPAnswers(r.stored);
    const QString text = inviteText(r.lines);
    const auto event = Invitation::parse(text);
    ASSERT_TRUE(event);
    CardWindow card(*event, carrier(text), w.engine.get());
    ASSERT_TRUE(card.window && card.model);
    r.check(card);
    const QString dir = binaryDir() + "/tests/ui/screenshots";
    QDir().mkpath(dir);
    // The name keeps the first twelve characters of the row's name, so "an organizer with..." is
    // saved as invite-card-an-organizer.png. Rows that share those twelve characters would
    // overwrite each other's picture.
    card.window->grabWindow().save(dir + "/invite-card-" + QString(r.name).left(12).replace(' ', '-') + ".png");
  }

  // Without a start: an empty month band, "?" and no time line.
  const QString noStart = "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:u\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  // Parsing must succeed without DTSTART and SUMMARY, since the result is dereferenced at once.
  CardWindow bare(*Invitation::parse(noStart), carrier(noStart), w.engine.get());
  ASSERT_TRUE(bare.window);
  EXPECT_EQ(bare.text("inviteMonth"), "");
  EXPECT_EQ(bare.text("inviteDay"), "?");
  EXPECT_FALSE(bare.shows("inviteTime"));
  EXPECT_EQ(bare.text("inviteTitle"), "Event");
  // Accept is the prominent answer: filled with the accent, not the style's
  // charcoal.
  QQuickItem *accept = bare.item("inviteAccept");
  ASSERT_TRUE(accept);
  const QImage shot = bare.window->grabWindow();
  const QRectF box = accept->mapRectToScene(QRectF(0, 0, accept->width(), accept->height()));
  const QColor accent = Theme::accent();
  int filled = 0, all = 0;
  for (int y = int(box.top()); y < int(box.bottom()); ++y)
    for (int x = int(box.left()); x < int(box.right()); ++x) {
      // The box is in logical units and the grab in device pixels. At a ratio of 2, logical x 30
      // reads pixel 60.
      const QColor c = shot.pixelColor(int(x * shot.devicePixelRatio()), int(y * shot.devicePixelRatio()));
      ++all;
      // The three channel differences are added up: 8 off in each gives 24 and still counts, 9 in
      // each gives 27 and does not.
      if (std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) +
              std::abs(c.blue() - accent.blue()) <= 24)
        ++filled;
    }
  // Half is enough because the label and the edges are drawn in other colours. A button without
  // area fails too, as 0 is not greater than 0.
  EXPECT_GT(filled, all / 2) << filled << " of " << all << " pixels of Accept in the accent "
                             << accent.name().toStdString();
  Prefs::shared().setRSVPAnswers({});
}

TEST(InviteCardView, AnswersClickedOnTheCard) {
  struct Row {
    const char *button;
    QStringList lines;
    bool queued;
    const char *answerLine;
  };
  const QList<Row> rows = {
      {"inviteAccept", {"ORGANIZER:mailto:carol@example.org"}, true, "You answered: Accepted"},
      {"inviteMaybe", {"ORGANIZER:mailto:carol@example.org"}, true, "You answered: Tentative"},
      {"inviteDecline", {"ORGANIZER:mailto:carol@example.org"}, true, "You answered: Declined"},
      {"inviteDecline", {}, false, ""},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(r.button) + (r.queued ? "" : " without organizer"));
    // The queued flag is part of the name because inviteDecline appears in two rows.
    EngineWorld w(QString("invite-card-click-%1-%2").arg(r.button).arg(r.queued));
    // Prefs are shared by the whole process. An answer left by the row before would hide the
    // buttons this row has to click.
    Prefs::shared().setUndoSendSeconds(0);
    Prefs::shared().setRSVPAnswers({});
    const QString text = inviteText(QStringList{"SUMMARY:Team sync"} + r.lines);
    CardWindow card(*Invitation::parse(text), carrier(text), w.engine.get());
    ASSERT_TRUE(card.window && card.model);
    card.click(r.button);
    if (r.queued) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return card.shows("inviteAnswered"); }, 60000));
      EXPECT_TRUE(card.text("inviteAnswered").endsWith(r.answerLine));
      EXPECT_FALSE(card.shows("inviteAccept"));
      // One click queues exactly one reply.
      EXPECT_EQ(w.store->outbox().size(), 1);
    } else {
      // There is no signal for "nothing happened", so a short wait gives a wrong reaction time to
      // show itself.
      QTest::qWait(200);
      EXPECT_TRUE(card.shows("inviteAccept"));
      EXPECT_TRUE(card.shows("inviteMaybe"));
      EXPECT_TRUE(card.shows("inviteDecline"));
      EXPECT_TRUE(w.store->outbox().isEmpty());
    }
  }
  Prefs::shared().setUndoSendSeconds(10);
  Prefs::shared().setRSVPAnswers({});
}

TEST(InviteCardView, OutsideTextIsShownPlain) {
  CountingServer counter;
  // Were a text drawn as rich text, its image would be fetched from this server and counted as a
  // connection.
  const QString img = QString("<img src=http://127.0.0.1:%1/x>").arg(counter.httpPort());
  EngineWorld w("invite-card-plain");
  // The CN is quoted because the tag contains colons, which would otherwise end the parameter part
  // of the line.
  const QString text = inviteText({"SUMMARY:" + img, "LOCATION:" + img,
                                   "ORGANIZER;CN=\"" + img + "\":mailto:carol@example.org"});
  CardWindow card(*Invitation::parse(text), carrier(text), w.engine.get());
  ASSERT_TRUE(card.window);
  // The text property holds the same string whichever way it is drawn, so this shows only that
  // nothing was altered; the connection count below covers the drawing.
  EXPECT_EQ(card.text("inviteTitle"), img);
  const QString dir = binaryDir() + "/tests/ui/screenshots";
  QDir().mkpath(dir);
  card.window->grabWindow().save(dir + "/invite-card.png");
  // Leaves half a second for an image request to arrive before the connections are counted.
  QTest::qWait(500);
  EXPECT_EQ(counter.connections(), 0);
}

}  // namespace
