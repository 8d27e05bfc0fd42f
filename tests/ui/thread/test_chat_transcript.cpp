// The chat transcript: which text each bubble shows (a table over the
// quoted-history cases), whose side it sits on, the stored text giving way
// to the parsed one, and the real view with selectable plain text that
// never fetches what a message's words name.
#include "peers/counting_server.h"
#include "settings/prefs.h"
#include "support/test_env.h"
#include "ui/thread/chat_transcript_model.h"
#include "ui/thread/thread_content.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtPlugin>
#include <QtWebEngineQuick>

#include <functional>
#include <memory>

// The tests climb from the text function through the model to the drawn view. chatBubbleText is
// checked alone with a table, then ChatTranscriptModel reads messages from a ThreadContent, and
// last a ChatTranscript item shows such a model in a window. ThreadContent is the shared source:
// messages and own addresses go in there, and a body parsed later reaches the bubbles through it.
// The imports here link the static QML plugins into the program, without which the engine could
// not resolve the Quirn modules.
Q_IMPORT_QML_PLUGIN(QuirnThreadPlugin)
Q_IMPORT_QML_PLUGIN(QuirnThemePlugin)

using namespace quirn;

// The AddressSanitizer runtime looks this function up by its unmangled name at startup, hence
// extern "C". The option turns off the report for a delete whose size differs from that of the
// new; other checks stay on.
extern "C" const char *__asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

// Qt WebEngine has to be initialised before the application object is created. The initialiser of
// a namespace-scope variable runs ahead of that, and the bool exists just to trigger it.
const bool webReady = [] {
  QtWebEngineQuick::initialize();
  return true;
}();

// A body of std::nullopt means none is stored, which is what lets the snippet show through. The
// date is fixed in UTC, so it does not depend on the day of the run.
MailMessage message(const QString &id, const Address &from, const std::optional<QString> &body,
                    const QString &snippet = "the snippet") {
  MailMessage m;
  m.id = id;
  m.threadID = "t";
  m.from = from;
  m.bodyText = body;
  m.snippet = snippet;
  m.date = QDateTime(QDate(2024, 3, 14), QTime(10, 5), Qt::UTC);
  return m;
}

ParsedMessage parsedText(const QString &text) {
  ParsedMessage p;
  p.text = text;
  return p;
}

// Leaves the plain text unset, so the bubble has to derive its text from the markup.
ParsedMessage parsedHTML(const QString &html) {
  ParsedMessage p;
  p.html = html;
  return p;
}

const Address kCarol{QString("Carol Jones"), "carol@example.org"};
const Address kAnn{QString("Ann Lee"), "ann@example.com"};

TEST(ChatBubbleText, OnlyTheNewTextOfEachMessage) {
  // A parsed value of std::nullopt stands for a message not parsed yet. The rows fix the order of
  // sources: parsed text, then the stored body, then the snippet, which also steps in when
  // removing quotes leaves nothing.
  struct Row {
    const char *name;
    MailMessage message;
    std::optional<ParsedMessage> parsed;
    QString shown;
  } rows[] = {
      {"the parsed text wins over the stored body", message("a", kCarol, "stored"), parsedText("parsed"), "parsed"},
      {"HTML alone shows as text, not markup", message("b", kCarol, "stored"),
       parsedHTML("<p>Hello <b>there</b></p>"), "Hello there"},
      {"not parsed: the stored body", message("c", kCarol, "See you\n> old"), std::nullopt, "See you"},
      {"not parsed and no stored body: the snippet", message("d", kCarol, std::nullopt, "just the snippet"),
       std::nullopt, "just the snippet"},
      {"an attribution line ends the new text", message("e", kCarol, std::nullopt),
       parsedText("Yes.\nOn Mon, 1 Jan 2024, Ann wrote:\nEarlier words"), "Yes."},
      {"quoted lines are dropped", message("f", kCarol, std::nullopt), parsedText("Top\n> quoted\n>> deeper\nEnd"),
       "Top\nEnd"},
      {"an Outlook separator ends it", message("g", kCarol, std::nullopt),
       parsedText("Fine\n-----Original Message-----\nFrom: Ann"), "Fine"},
      {"an underscore rule ends it", message("h", kCarol, std::nullopt),
       parsedText("Fine\n________________________________\nFrom: Ann"), "Fine"},
      {"a block of From lines after two blank lines ends it", message("i", kCarol, std::nullopt),
       parsedText("one\ntwo\n\n\nFrom: Ann\nSent: today"), "one\ntwo"},
      {"a forwarded message is the forward's own content", message("j", kCarol, std::nullopt),
       parsedText("FYI\n---------- Forwarded message ---------\nFrom: Bob"),
       "FYI\n---------- Forwarded message ---------\nFrom: Bob"},
      {"the signature block stays as the AI client keeps it", message("k", kCarol, std::nullopt),
       parsedText("Thanks\n-- \nCarol"), "Thanks\n-- \nCarol"},
      {"all quoted: the snippet", message("l", kCarol, std::nullopt, "Re: lunch"), parsedText("> a\n> b"),
       "Re: lunch"},
  };
  for (const Row &row : rows) {
    // Two kinds of removal are at work in these rows. An attribution line or separator ends the
    // text, so "Earlier words" goes although it has no ">" mark. Quoted lines are merely filtered
    // out, so "End" after them survives. A forward's separator does not end the text, because what
    // follows it is the message's own content.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(chatBubbleText(row.message, row.parsed), row.shown);
  }
}

TEST(ChatTranscriptModel, SidesNamesAndLateBodies) {
  ThreadContent content;
  content.setOwnAddresses({"ann@example.com"});
  // The second sender differs from the own address in case alone and must still count as the user.
  // The third has no display name, so the part before the @ serves, and no body, so the snippet
  // does.
  content.setMessages({message("1", kCarol, "Lunch?"), message("2", {QString("Ann"), "ANN@Example.COM"}, "Sure"),
                       message("3", {std::nullopt, "bob.k@example.net"}, std::nullopt, "bob's snippet")});
  ChatTranscriptModel chat;
  chat.setContent(&content);
  ASSERT_EQ(chat.rowCount(), 3);
  // Asks the model anew on each call, so the same lambda sees the change made by setParsed further
  // down.
  auto at = [&](int row, int role) { return chat.data(chat.index(row), role); };
  EXPECT_FALSE(at(0, ChatTranscriptModel::MineRole).toBool());
  EXPECT_TRUE(at(1, ChatTranscriptModel::MineRole).toBool());
  EXPECT_EQ(at(0, ChatTranscriptModel::SenderNameRole).toString(), "Carol");
  EXPECT_EQ(at(2, ChatTranscriptModel::SenderNameRole).toString(), "bob.k");
  EXPECT_EQ(at(2, ChatTranscriptModel::BubbleTextRole).toString(), "bob's snippet");
  EXPECT_FALSE(at(0, ChatTranscriptModel::DateTextRole).toString().isEmpty());

  // The content is changed after the model was attached. The row must follow without a second
  // setContent, and the quoted line is dropped as usual.
  content.setParsed("3", parsedText("Count me in\n> Lunch?"));
  EXPECT_EQ(at(2, ChatTranscriptModel::BubbleTextRole).toString(), "Count me in");
}

// The real view, light and dark, with a message whose words name a
// picture on a loopback server that counts connections.
TEST(ChatTranscriptView, PlainSelectableTextAndNothingFetched) {
  test::CountingServer counter;
  // Drawn as rich text, this tag would make the view connect to the counter; drawn as plain text,
  // it is just letters.
  const QString img = QString("<img src=http://127.0.0.1:%1/x>").arg(counter.httpPort());
  ThreadContent content;
  content.setOwnAddresses({"ann@example.com"});
  content.setMessages({message("1", kCarol, "Are we still on for lunch on Friday? " + img),
                       message("2", kAnn, "Yes! Noon at the usual place."),
                       message("3", kCarol, "Great, see you there.\n\nOn Thu, Ann wrote:\n> Yes!")});
  ChatTranscriptModel chat;
  chat.setContent(&content);

  QQmlEngine engine;
  // The QML modules are compiled into the program as resources, and this path lets the engine find
  // them there.
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nimport Quirn.Theme\nimport Quirn.Thread\n"
                    "Window { width: 520; height: 420; visible: true; color: Theme.canvasColor\n"
                    "  required property ChatTranscriptModel model\n"
                    "  ChatTranscript { x: 16; y: 16; width: 488; chat: model } }",
                    QUrl("qrc:/chat-test.qml"));
  ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    Prefs::shared().setAppearance(dark ? AppearanceMode::dark : AppearanceMode::light);
    // The model is a required property, so it has to be given at creation. The caller owns the
    // created window, and the unique_ptr closes it before the next appearance is tried.
    std::unique_ptr<QQuickWindow> window(
        qobject_cast<QQuickWindow *>(component.createWithInitialProperties({{"model", QVariant::fromValue(&chat)}})));
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QList<QQuickItem *> texts;
    // Follows childItems, the visual tree, because items made by a view's delegates need not be
    // QObject children of the window. It is a std::function so that the lambda can call itself.
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
      if (item->objectName() == "chatText") texts << item;
      for (QQuickItem *child : item->childItems()) walk(child);
    };
    walk(window->contentItem());
    ASSERT_EQ(texts.size(), 3);
    // Found by its words, since the order of the walk need not be the order of the messages.
    // Lower-case "lunch" occurs in the first message alone.
    QQuickItem *first = nullptr;
    for (QQuickItem *t : texts)
      if (t->property("text").toString().contains("lunch")) first = t;
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->property("text").toString().endsWith(img));
    QMetaObject::invokeMethod(first, "selectAll");
    // Selecting everything gives back the tag letter by letter. In rich text the picture would be
    // an object in the selection, not its markup.
    EXPECT_EQ(first->property("selectedText").toString(), first->property("text").toString());
    // Keeps the highlight out of the screenshot.
    QMetaObject::invokeMethod(first, "deselect");

    const QString dir = test::binaryDir() + "/tests/ui/screenshots";
    QDir().mkpath(dir);
    window->grabWindow().save(dir + QString("/chat-transcript-%1.png").arg(dark ? "dark" : "light"));
  }
  Prefs::shared().setAppearance(AppearanceMode::light);
  // Runs the event loop a little longer, so that a fetch started late would still be counted. The
  // counter spans both windows.
  QTest::qWait(500);
  EXPECT_EQ(counter.connections(), 0);
}

} // namespace
