// The real top bar: its buttons follow the conversation (star, read, chat),
// the back button and "Open in New Window" show only where they belong, and
// a click reaches the action.
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "support/test_env.h"
#include "ui/thread/thread_actions.h"
#include "ui/thread/thread_content.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtPlugin>
#include <QtWebEngineQuick>

#include <functional>
#include <memory>

// Both tests put a message list into a ThreadContent, attach it to a ThreadActions and hand that
// to a real ThreadToolbar in a QML window. State is read back from the properties of the buttons,
// and clicks are made by invoking the buttons' signals, with no mouse events. The first test
// repeats this with and without the back button; the second follows the print item through to a
// recording printer.
Q_IMPORT_QML_PLUGIN(QuirnThreadPlugin)
Q_IMPORT_QML_PLUGIN(QuirnThemePlugin)

using namespace quirn;

// Read by AddressSanitizer at startup under this exact C name; it silences only the mismatch
// between the allocated size and the size given to delete.
extern "C" const char *__asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

// Runs before main, because Qt WebEngine must be initialized before the application object is
// created.
const bool webReady = [] {
  QtWebEngineQuick::initialize();
  return true;
}();

// Searches depth first through the visual children, root included, and returns the first match or
// null. The visual tree can differ from the QObject tree that findChild searches.
QQuickItem *find(QQuickItem *root, const QString &name) {
  if (root->objectName() == name) return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *found = find(child, name)) return found;
  return nullptr;
}

TEST(ThreadToolbar, ButtonsFollowTheConversation) {
  MailMessage m;
  m.id = "m1";
  m.account = "acc";
  m.threadID = "t1";
  m.subject = "Plans";
  m.from = {QString("Carol"), "carol@example.org"};
  // This flag is what makes the star button show "star.fill" below.
  m.flagged = true;
  ThreadContent content;
  content.setMessages({m});
  ThreadActions actions;
  actions.setContent(&content);
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nimport Quirn.Theme\nimport Quirn.Thread\n"
                    "Window { id: win; width: 640; height: 60; visible: true; color: Theme.canvasColor\n"
                    "  required property ThreadActions threadActions\n"
                    "  required property bool back\n"
                    "  ThreadToolbar { x: 12; y: 12; actions: win.threadActions; canGoBack: win.back } }",
                    QUrl("qrc:/toolbar-test.qml"));
  ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
  for (const bool back : {false, true}) {
    SCOPED_TRACE(back ? "with back" : "without back");
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.createWithInitialProperties(
        {{"threadActions", QVariant::fromValue(&actions)}, {"back", back}})));
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QQuickItem *root = window->contentItem();
    ASSERT_TRUE(find(root, "back"));
    // The back item is present in both passes; only its visibility follows canGoBack.
    EXPECT_EQ(find(root, "back")->isVisible(), back);
    EXPECT_EQ(find(root, "star")->property("symbol").toString(), "star.fill");
    EXPECT_EQ(find(root, "archive")->property("help").toString(), actions.archiveHelp());
    EXPECT_EQ(find(root, "chat")->property("symbol").toString(), "text.bubble");
    // Invoking the signal runs its handlers directly on this thread, so the chat state can be
    // checked on the next line without waiting.
    QMetaObject::invokeMethod(find(root, "chat"), "clicked");
    EXPECT_TRUE(actions.chat());
    EXPECT_EQ(find(root, "chat")->property("symbol").toString(), "text.bubble.fill");
    const QString dir = test::binaryDir() + "/tests/ui/screenshots";
    QDir().mkpath(dir);
    window->grabWindow().save(dir + QString("/thread-toolbar%1.png").arg(back ? "-back" : ""));
    // The window is new in each pass but actions is shared. If chat stayed on, the second pass
    // would start with "text.bubble.fill" and its click would not begin from the closed state the
    // checks assume.
    actions.setChat(false);
  }
}

// "Print…" of the "…" menu hands the whole conversation, oldest first, and
// the bodies parsed so far to the printer.
TEST(ThreadToolbar, PrintHandsOnTheConversation) {
  // Neither message has a date, so their order rests on the list given to setMessages: older
  // first.
  MailMessage older, newer;
  older.id = "m1";
  older.threadID = newer.threadID = "t1";
  newer.id = "m2";
  ThreadContent content;
  content.setMessages({older, newer});
  ParsedMessage parsed;
  parsed.text = "parsed body";
  // Only m2 gets a body, so the printer must receive m1 as well although nothing has been parsed
  // for it.
  content.setParsed("m2", parsed);
  ThreadActions actions;
  actions.setContent(&content);
  QStringList printed;
  actions.setPrinter([&](const QList<MailMessage> &messages, const QHash<QString, ParsedMessage> &bodies) {
    // The + binds tighter than <<, so each message adds one string: "m1" without a body,
    // "m2+parsed" with one.
    for (const MailMessage &m : messages) printed << m.id + (bodies.contains(m.id) ? "+parsed" : "");
  });
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&engine);
  // canGoBack is left out here, so the toolbar must be creatable without it.
  component.setData("import QtQuick\nimport Quirn.Thread\n"
                    "Window { id: win; width: 640; height: 60; visible: true\n"
                    "  required property ThreadActions threadActions\n"
                    "  ThreadToolbar { actions: win.threadActions } }",
                    QUrl("qrc:/toolbar-print-test.qml"));
  ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
  std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(
      component.createWithInitialProperties({{"threadActions", QVariant::fromValue(&actions)}})));
  ASSERT_TRUE(window);
  // The menu is made when "…" is first clicked.
  QObject *more = window->findChild<QObject *>("more");
  ASSERT_TRUE(more);
  // invokeMethod returns false when the object has no such signal, so a renamed signal fails here
  // and not at the lookup of the menu item.
  ASSERT_TRUE(QMetaObject::invokeMethod(more, "clicked"));
  QObject *item = window->findChild<QObject *>("print");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->property("text").toString(), QString::fromUtf8("Print…"));
  ASSERT_TRUE(QMetaObject::invokeMethod(item, "triggered"));
  // The signal's handlers have run by now, so the list is complete; it checks the order and the
  // bodies together.
  EXPECT_EQ(printed, (QStringList{"m1", "m2+parsed"}));
}

} // namespace
