// Single keys on the real main window after the launch sequence: star and
// read keys act on the rows as they are now, and nothing acts behind a sheet.
#include "accounts/account_store.h"
#include "app/app_delegate.h"
#include "engine/mail_engine.h"
#include "settings/app_state.h"
#include "settings/keyboard_shortcuts.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "ui/list/main_window.h"
#include "ui/list/main_window_state.h"
#include "ui/list/message_list_model.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace quirn;

namespace {

// QTest::qWaitFor returns as soon as its condition holds, so this long limit costs time only in a
// run that fails.
constexpr int kWaitMs = 60000;  // never reached in a pass

// Runs the real AppDelegate on the process-wide store, accounts, prefs and app state. Those
// singletons outlive the fixture, so a test that changes the preset sets it back, and the tests
// work on separate rows or undo what they did.
class WindowKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    // The graphics API has to be chosen before the first QQuickWindow exists. The software
    // renderer lets the window draw without a GPU.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QList<MailMessage> rows;
    for (int i = 1; i <= 6; ++i) {
      MailMessage m;
      m.id = QStringLiteral("a1|INBOX|%1").arg(i);
      m.account = "a1";
      m.folder = "INBOX";
      m.uid = i;
      m.threadID = QStringLiteral("t%1").arg(i);
      m.subject = QStringLiteral("Message %1").arg(i);
      m.from = Address{std::nullopt, "ada@example.org"};
      // Row i is i minutes old, so uid 1 is the newest and uid 6 the oldest. The picker test
      // counts on this order when it expects j to go from row 2 to row 3.
      m.date = QDateTime::currentDateTimeUtc().addSecs(-60 * i);
      m.folderRole = FolderRole::inbox;
      rows << m;
    }
    // The rows go in before launch, so the window finds them when it starts. A failed ASSERT in
    // SetUp also keeps the test body from running.
    ASSERT_TRUE(MailStore::shared().upsertMessages(rows));
    Account account;
    account.id = "a1";
    account.email = "me@example.org";
    account.username = "me";
    account.imap = {"127.0.0.1", 9, ConnectionSecurity::none};  // nothing answers there
    account.smtp = {"127.0.0.1", 9, ConnectionSecurity::none};
    AccountStore::shared().setAccounts({account});

    // No connection was registered under this name, so Qt hands back one that is not connected,
    // and the test does not need a session bus.
    delegate = std::make_unique<AppDelegate>(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
    ASSERT_TRUE(delegate->launch());
    main = delegate->mainWindow()->window();
    ASSERT_NE(main, nullptr);
    // Shortcuts and focus follow the active window, so the tests send no key before activation is
    // confirmed.
    main->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    // The list fills some time after launch. Waiting for one of the stored rows keeps the first
    // key from meeting an empty list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed("a1|INBOX|6").has_value(); }, kWaitMs));
  }

  // The row as the list shows it.
  std::optional<MailMessage> listed(const QString &id) {
    // Reads the model again on each call and returns a copy, so callers can poll it across
    // refreshes without holding a row that has been replaced.
    for (const MailMessage &m : delegate->mainWindow()->state().model().rows())
      if (m.id == id) return m;
    return std::nullopt;
  }
  // Reads the store directly, past the list. An id that is not there gives a default MailMessage
  // instead of an empty optional.
  static MailMessage stored(const QString &id) { return MailStore::shared().message(id).value_or(MailMessage{}); }

  // The selection is set at once, but the target messages that keys act on are resolved later.
  // Pressing a key before this wait ends could act on no row or on the former one.
  void select(const QString &id) {
    AppState::shared().setSelection({id});
    ASSERT_TRUE(QTest::qWaitFor([&] { return AppState::shared().targetMessages().size() == 1; }, kWaitMs));
  }

  std::unique_ptr<AppDelegate> delegate;
  // Not owned: it belongs to the delegate's main window and is valid only while the delegate
  // lives.
  QQuickWindow *main = nullptr;
};

// Each key is pressed three times on one row, and the flag is checked in the store, then in the
// list, then in the key's targets.
TEST_F(WindowKeys, StarAndReadKeysActOnTheRowsAsTheyAreNow) {
  struct Case {
    const char *name;
    ShortcutPreset preset;
    char key;
    QString id;
    // Picks the flag that the key toggles, so the same loop can check starring and reading.
    std::function<bool(const MailMessage &)> on;  // starred, or read
  };
  const QList<Case> cases = {
      {"s stars, s again unstars", ShortcutPreset::gmail, 's', "a1|INBOX|1",
       [](const MailMessage &m) { return m.flagged; }},
      {"u reads, u again unreads", ShortcutPreset::superhuman, 'u', "a1|INBOX|2",
       [](const MailMessage &m) { return m.seen; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Prefs::shared().setShortcutPreset(c.preset);
    select(c.id);
    // The expected sequence starts with true, so the flag must be off here. Each case has a row of
    // its own to keep that so.
    ASSERT_FALSE(c.on(stored(c.id)));
    // The second press is the telling one. After the first the flag is true; a key that still saw
    // the old row with false would set true again, and the expected false would fail.
    for (const bool expected : {true, false, true}) {
      QTest::keyClick(main, c.key);
      // The engine writes the store at once; the list follows on its refresh.
      EXPECT_EQ(c.on(stored(c.id)), expected);
      EXPECT_TRUE(QTest::qWaitFor([&] { return listed(c.id) && c.on(*listed(c.id)) == expected; }, kWaitMs));
      // The next press toggles from these targets, so the loop must not go on until they carry the
      // new value.
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            const QList<MailMessage> targets = AppState::shared().targetMessages();
            return targets.size() == 1 && c.on(targets.first()) == expected;
          },
          kWaitMs))
          << "the key's targets still hold the row as it was";
    }
  }
  Prefs::shared().setShortcutPreset(ShortcutPreset::gmail);
}

// Each sheet is opened through its AppState flag on a row of its own, gets list keys and then
// Escape, and must leave the row and the selection as they were.
TEST_F(WindowKeys, SheetsTakeTheKeysAndEscapeClosesTheTopOne) {
  AppState &app = AppState::shared();
  struct Case {
    const char *name;
    std::function<void(bool)> show;
    std::function<bool()> shown;
    QString id;
  };
  const QList<Case> cases = {
      {"unread summary", [&](bool on) { app.setShowSummary(on); }, [&] { return app.showSummary(); }, "a1|INBOX|1"},
      {"add account", [&](bool on) { app.setShowAddAccount(on); }, [&] { return app.showAddAccount(); }, "a1|INBOX|2"},
      {"welcome", [&](bool on) { app.setShowOnboarding(on); }, [&] { return app.showOnboarding(); }, "a1|INBOX|3"},
      {"command palette", [&](bool on) { app.setShowPalette(on); }, [&] { return app.showPalette(); }, "a1|INBOX|4"},
      {"ask", [&](bool on) { app.setShowAsk(on); }, [&] { return app.showAsk(); }, "a1|INBOX|5"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    select(c.id);
    c.show(true);
    // Setting the flag does not open the popup at once. Keys sent before it is open would still
    // reach the list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return KeyboardShortcuts::openModalPopups(main).size() == 1; }, kWaitMs));

    // Keys act synchronously: what they did is in the store and the engine
    // as soon as the press returns.
    for (const char key : {'e', 's', '#', 'j'}) QTest::keyClick(main, key);
    // Three traces are checked: e would add the id to the engine's hidden set, s would set the
    // star, and j would move the selection.
    EXPECT_FALSE(MailEngine::shared().hidden().contains(c.id)) << "archived behind the sheet";
    EXPECT_FALSE(stored(c.id).flagged) << "starred behind the sheet";
    EXPECT_EQ(app.selection(), QSet<QString>{c.id});

    QTest::keyClick(main, Qt::Key_Escape);
    // Both sides must agree: the AppState flag is cleared and the popup is gone. A flag left on
    // would mean the sheet is still asked for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !c.shown() && KeyboardShortcuts::openModalPopups(main).isEmpty(); },
                                kWaitMs))
        << "Escape left the sheet open";
    EXPECT_EQ(app.selection(), QSet<QString>{c.id}) << "Escape went past the sheet to the list";
  }

  // Two sheets: Escape closes the one on top first.
  select("a1|INBOX|6");
  app.setShowSummary(true);
  // Waiting for the first sheet before asking for the second fixes the stacking order, so the add
  // account sheet is on top and must be the first to go.
  ASSERT_TRUE(QTest::qWaitFor([&] { return KeyboardShortcuts::openModalPopups(main).size() == 1; }, kWaitMs));
  app.setShowAddAccount(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return KeyboardShortcuts::openModalPopups(main).size() == 2; }, kWaitMs));
  QTest::keyClick(main, Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return KeyboardShortcuts::openModalPopups(main).size() == 1; }, kWaitMs));
  EXPECT_FALSE(app.showAddAccount());
  EXPECT_TRUE(app.showSummary());
  QTest::keyClick(main, Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return KeyboardShortcuts::openModalPopups(main).isEmpty(); }, kWaitMs));
  EXPECT_FALSE(app.showSummary());

  // Any modal popup of the window counts, and one that does not close on
  // Escape stays open while Escape still goes no further.
  const struct {
    const char *name;
    const char *policy;
    bool closesOnEscape;
  } popups[] = {{"a modal popup", "Popup.CloseOnEscape", true}, {"a popup that stays", "Popup.NoAutoClose", false}};
  for (const auto &p : popups) {
    SCOPED_TRACE(p.name);
    QQmlComponent component(&delegate->mainWindow()->qml());
    // The policy text replaces %1 as a QML expression, so each pass compiles a popup with its own
    // closePolicy.
    component.setData(QStringLiteral("import QtQuick\nimport QtQuick.Controls\n"
                                     "Popup { modal: true; width: 100; height: 100; closePolicy: %1 }")
                          .arg(QString::fromLatin1(p.policy))
                          .toUtf8(),
                      QUrl());
    // The visual parent is given at creation, so the popup already belongs to this window when
    // open is called. The unique_ptr deletes it before the window does, and a deleted QObject
    // removes itself from its parent.
    std::unique_ptr<QObject> popup(
        component.createWithInitialProperties({{"parent", QVariant::fromValue(main->contentItem())}}));
    ASSERT_NE(popup, nullptr) << component.errorString().toStdString();
    popup->setParent(main->contentItem());  // as createObject(parent) makes it
    QMetaObject::invokeMethod(popup.get(), "open");
    ASSERT_TRUE(QTest::qWaitFor([&] { return KeyboardShortcuts::openModalPopups(main).size() == 1; }, kWaitMs));
    QTest::keyClick(main, 'e');
    EXPECT_FALSE(MailEngine::shared().hidden().contains("a1|INBOX|6")) << "archived behind the popup";
    QTest::keyClick(main, Qt::Key_Escape);
    if (p.closesOnEscape)
      EXPECT_TRUE(QTest::qWaitFor([&] { return KeyboardShortcuts::openModalPopups(main).isEmpty(); }, kWaitMs));
    else
      EXPECT_TRUE(popup->property("opened").toBool());
    EXPECT_EQ(app.selection(), QSet<QString>{"a1|INBOX|6"});
    // The popup with NoAutoClose is still open here, so it is destroyed to bring the count of
    // modal popups back to zero for the next pass.
    popup.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return KeyboardShortcuts::openModalPopups(main).isEmpty(); }, kWaitMs));
  }

  // With every sheet closed the keys act on the list again.
  QTest::keyClick(main, 'e');
  EXPECT_TRUE(MailEngine::shared().hidden().contains("a1|INBOX|6"));
}

// Four keys times three ways of closing make twelve passes over the same rows, so each pass has to
// undo its changes before the next begins.
TEST_F(WindowKeys, PickerKeysOpenAPickerAndEveryWayOfClosingGivesTheKeysBack) {
  AppState &app = AppState::shared();
  enum class Way { escape, outside, done };
  struct Key {
    const char *name;
    ShortcutPreset preset;
    char key;
    // True while AppState holds the target for this key's picker; it must be set on opening and
    // cleared on closing.
    std::function<bool()> asked;
  };
  const QList<Key> keys = {
      {"v moves", ShortcutPreset::gmail, 'v', [&] { return app.moveTarget().has_value(); }},
      {"l labels", ShortcutPreset::gmail, 'l', [&] { return app.labelTarget().has_value(); }},
      {"b snoozes", ShortcutPreset::gmail, 'b', [&] { return app.snoozeTarget().has_value(); }},
      {"h snoozes in the second preset", ShortcutPreset::superhuman, 'h', [&] { return app.snoozeTarget().has_value(); }},
  };
  const QList<std::pair<const char *, Way>> ways = {
      {"Escape", Way::escape}, {"a click outside", Way::outside}, {"Cancel, Close or a choice", Way::done}};
  // The text button of that title in the open popups.
  const std::function<QQuickItem *(QQuickItem *, const QString &)> button = [&](QQuickItem *root, const QString &title) {
    if (root->isVisible() && root->property("text").toString() == title && root->inherits("QQuickAbstractButton"))
      return root;
    for (QQuickItem *child : root->childItems())
      if (QQuickItem *hit = button(child, title)) return hit;
    // The cast gives this return the same type as the others; a bare nullptr would break the
    // lambda's deduced return type.
    return static_cast<QQuickItem *>(nullptr);
  };
  for (const Key &k : keys) {
    for (const auto &[wayName, way] : ways) {
      SCOPED_TRACE(std::string(k.name) + ", closed by " + wayName);
      Prefs::shared().setShortcutPreset(k.preset);
      select("a1|INBOX|2");
      // Remembers the depth of the undo stack, so the end of the pass can take back exactly what
      // was added since.
      const qsizetype undoBefore = MailEngine::shared().undoStack().size();
      QTest::keyClick(main, k.key);
      ASSERT_TRUE(QTest::qWaitFor([&] { return KeyboardShortcuts::openModalPopups(main).size() == 1; }, kWaitMs))
          << "no picker opened";
      ASSERT_TRUE(k.asked());
      switch (way) {
        case Way::escape: QTest::keyClick(main, Qt::Key_Escape); break;
        case Way::outside: QTest::mouseClick(main, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5)); break;
        case Way::done:
          if (k.key == 'b' || k.key == 'h') {
            QTest::keyClick(main, '1');  // the first preset
          } else {
            // The move picker closes by Cancel, the label picker by Done.
            QQuickItem *close = button(main->contentItem(), k.key == 'v' ? "Cancel" : "Done");
            ASSERT_NE(close, nullptr);
            // The click is sent to the window, so the button's centre is mapped from item to scene
            // coordinates.
            QTest::mouseClick(main, Qt::LeftButton, Qt::NoModifier,
                              close->mapToScene(QPointF(close->width() / 2, close->height() / 2)).toPoint());
          }
          break;
      }
      ASSERT_TRUE(QTest::qWaitFor([&] { return KeyboardShortcuts::openModalPopups(main).isEmpty(); }, kWaitMs));
      EXPECT_FALSE(k.asked()) << "the picker's target stayed set";

      // The keys act on the list again: j moves on, e archives.
      const bool snoozed = way == Way::done && (k.key == 'b' || k.key == 'h');
      select(snoozed ? "a1|INBOX|3" : "a1|INBOX|2");
      QTest::keyClick(main, 'j');
      const QString next = snoozed ? "a1|INBOX|4" : "a1|INBOX|3";
      EXPECT_EQ(app.selection(), QSet<QString>{next});
      QTest::keyClick(main, 'e');
      EXPECT_TRUE(MailEngine::shared().hidden().contains(next)) << "e archived nothing";

      while (MailEngine::shared().undoStack().size() > undoBefore) MailEngine::shared().undo();
      MailEngine::shared().setToast(std::nullopt);
      // The undone rows return to the list on a later refresh, and the next pass selects among
      // them.
      ASSERT_TRUE(QTest::qWaitFor(
          [&] { return listed("a1|INBOX|2") && listed("a1|INBOX|3") && listed("a1|INBOX|4"); }, kWaitMs));
    }
  }
  Prefs::shared().setShortcutPreset(ShortcutPreset::gmail);
}

}  // namespace
