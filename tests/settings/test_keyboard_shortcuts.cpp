/*
 * Sends key events to a real Qt Quick window and checks three outcomes of each press: the call
 * made on the mail engine, whether the key still reached the focused item, and what changed in
 * AppState. KeyboardShortcuts sits between the window and these, taking its bindings from Prefs
 * and the messages to act on from the selection in AppState. The engine only records, so rows
 * never disappear after an action. The tests at the end check the binding tables and lookups
 * without a window.
 */
#include "settings/app_state.h"
#include "settings/keyboard_shortcuts.h"
#include "settings/mail_actions.h"
#include "settings/prefs.h"
#include "support/messages.h"
#include "support/settings_fixture.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace quirn;
using quirn::test::rows;
using quirn::test::SettingsTest;
using Action = KeyboardShortcuts::Action;

namespace {

// Records each engine call as text: "archive(b)", "setSeen(a,true,true)".
class RecordingEngine : public MailActions {
public:
  // In call order, one entry per call, so an unexpected extra call shows up in the comparison.
  QStringList calls;
  void undo() override { calls << "undo"; }
  void redo() override { calls << "redo"; }
  void archive(const QList<MailMessage> &m) override { calls << "archive(" + ids(m) + ")"; }
  void trash(const QList<MailMessage> &m) override { calls << "trash(" + ids(m) + ")"; }
  void toggleFlagged(const QList<MailMessage> &m) override { calls << "toggleFlagged(" + ids(m) + ")"; }
  void toggleRead(const QList<MailMessage> &m) override { calls << "toggleRead(" + ids(m) + ")"; }
  void setSeen(const QList<MailMessage> &m, bool seen, bool flag) override {
    calls << QString("setSeen(%1,%2,%3)").arg(ids(m), seen ? "true" : "false", flag ? "true" : "false");
  }
  void move(const QList<MailMessage> &m, const FolderTarget &t, const QString &toast, const QString &symbol) override {
    // A target is either a role or a folder given as text. The variant must be asked first,
    // because std::get throws for the alternative it does not hold. A role is written by its raw
    // name, as in "move(a,spam,Marked as spam,xmark.octagon)".
    const QString where = std::holds_alternative<FolderRole>(t) ? toRaw(std::get<FolderRole>(t)) : std::get<QString>(t);
    // All values go into one arg() call, which fills the places in a single pass; with chained
    // calls a "%1" inside a toast or folder name would be replaced as well.
    calls << QString("move(%1,%2,%3,%4)").arg(ids(m), where, toast, symbol);
  }
  // Joined without a separator, which is readable because the test messages have one-letter ids.
  static QString ids(const QList<MailMessage> &m) {
    QString s;
    for (const auto &x : m) s += x.id;
    return s;
  }
};

// The window carries the object name "main", which it needs to count as the main window. The list
// item has the focus at first and adds one to passedOn for each key that no shortcut took. The
// three text items cover the cases for typing: two editable ones and one that is read-only.
const char *kWindowQml = R"(
import QtQuick
import QtQuick.Controls
Window {
  objectName: "main"
  width: 400; height: 300
  property int passedOn: 0
  Item {
    objectName: "list"
    anchors.fill: parent
    focus: true
    // Modifier keys on their own are pressed around the key under test.
    Keys.onPressed: (e) => {
      if (e.key !== Qt.Key_Shift && e.key !== Qt.Key_Control && e.key !== Qt.Key_Alt && e.key !== Qt.Key_Meta)
        passedOn += 1
    }
  }
  TextField { objectName: "field"; y: 10; width: 200 }
  TextArea { objectName: "area"; y: 60; width: 200; height: 60 }
  TextEdit { objectName: "quote"; y: 140; width: 200; readOnly: true; text: "quoted text" }
}
)";

// Holds either a character or a key code. A non-zero ch decides, and key is then ignored.
struct Press {
  int key;
  char ch = 0; // the character the key gives, 0 for keys without one
  Qt::KeyboardModifiers mods = Qt::NoModifier;
};

Press ch(char c, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  // Capitals and these three signs are sent with Shift held, as a keyboard would do: ch('#') gives
  // {0, '#', Shift}, while ch('/') has no modifier. This also shows that Shift alone does not stop
  // a shortcut.
  const bool shifted = (c >= 'A' && c <= 'Z') || QByteArray("!#?").contains(c);
  return {0, c, shifted ? (mods | Qt::ShiftModifier) : mods};
}
Press key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) { return {k, 0, mods}; }

} // namespace

class ShortcutTest : public SettingsTest {
protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // Created here and not as a plain member, so that it is built after the base class has set up
    // the settings.
    prefs = std::make_unique<Prefs>();
    state = std::make_unique<AppState>(*prefs);
    // Refers to prefs, state and engine, so all three must exist first and live longer.
    shortcuts = std::make_unique<KeyboardShortcuts>(*prefs, *state, &engine);
    shortcuts->setPrintCommand([this] { engine.calls << "print"; });
    shortcuts->install();
    component = std::make_unique<QQmlComponent>(&qml);
    // The source is the inline text; the URL names no real file and serves as the base address and
    // in error messages.
    component->setData(kWindowQml, QUrl("qrc:/shortcut-test.qml"));
    // create() hands the object to the caller, and the unique_ptr takes it over. If the QML does
    // not compile the pointer is null, and the check below prints the reason.
    window.reset(qobject_cast<QQuickWindow *>(component->create()));
    ASSERT_TRUE(window) << component->errorString().toStdString();
    window->show();
    window->requestActivate();
    // Activation arrives asynchronously, and key handling depends on which window is active, so no
    // key may be sent before this. A fatal failure here skips the test body but still runs
    // TearDown.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    state->setVisibleRows(rows("abc"));
  }
  void TearDown() override {
    // Taken down in reverse order of creation: the window first, then the shortcuts that refer to
    // state and prefs, then those two. The resets also work on null pointers, which is what a
    // failed SetUp leaves behind.
    window.reset();
    shortcuts.reset();
    state.reset();
    prefs.reset();
    SettingsTest::TearDown();
  }

  QQuickItem *item(const char *name) { return window->findChild<QQuickItem *>(name); }
  int passedOn() { return window->property("passedOn").toInt(); }

  void press(QWindow *w, const Press &p) {
    // The character form lets QTest derive the key code and the text, which the text fields need
    // in order to receive input; keys without a character go by their code.
    if (p.ch) QTest::keyClick(w, p.ch, p.mods);
    else QTest::keyClick(w, Qt::Key(p.key), p.mods);
  }
  void press(const Press &p) { press(window.get(), p); }

  // What the key changed in the shared state, as text.
  QString snapshot(const QUuid &askBefore) const {
    // Except for the selection, a part is added just when it differs from the state each case
    // starts in. The string therefore also proves that nothing else listed here changed. Expected
    // values must keep this order of parts, as in "sel=a snooze=a".
    QStringList sel = state->selectionList();
    QString s = "sel=" + sel.join("");
    // Dereferences the optional without a test, so each use below checks it first.
    auto ids = [](const std::optional<QList<MailMessage>> &t) { return RecordingEngine::ids(*t); };
    if (state->showPalette()) s += " palette";
    if (state->snoozeTarget()) s += " snooze=" + ids(state->snoozeTarget());
    if (state->moveTarget()) s += " move=" + ids(state->moveTarget());
    if (state->labelTarget()) s += " label=" + ids(state->labelTarget());
    // Important is the baseline because the loop returns to it before each press; with another
    // one, each expected string would need a mailbox part.
    if (!(state->mailbox() == Mailbox::important())) s += " mailbox=" + Mailbox::caseName(state->mailbox().kind());
    if (state->replyRequest())
      s += QString(" reply=") + QMetaEnum::fromType<AppState::ReplyKind>().valueToKey(int(state->replyRequest()->kind));
    // The id itself is not predictable, so asking shows as a change from the value taken before
    // the press.
    if (state->askRequest() != askBefore) s += " ask";
    if (state->showAddAccount()) s += " addAccount";
    return s;
  }

  // Must stay declared before component, which uses it; members are destroyed in reverse, so the
  // engine goes last.
  QQmlEngine qml;
  std::unique_ptr<QQmlComponent> component;
  RecordingEngine engine;
  std::unique_ptr<Prefs> prefs;
  std::unique_ptr<AppState> state;
  std::unique_ptr<KeyboardShortcuts> shortcuts;
  std::unique_ptr<QQuickWindow> window;
};

TEST_F(ShortcutTest, KeyPressesRunTheBoundActions) {
  // A bound key is used up even when it has nothing to do: "e" without a selection makes no call,
  // yet passedOn stays false. An unbound key goes on to the window. Escape depends on the state:
  // it is used when it empties a selection and passed on when there is none.
  const struct {
    const char *name;
    ShortcutPreset preset;
    // An override replaces the key of the preset: with archive on "y", "e" does nothing. An empty
    // value unbinds the action, and a name that is no action, such as "archiv" or "Archive", is
    // ignored. If archive is put on "j", which already belongs to next, next wins because it comes
    // earlier in the list of actions.
    StringMap overrides;
    const char *selected;
    Press press;
    const char *calls;    // engine calls, joined by " "
    bool passedOn;        // the window got the key
    const char *after;    // snapshot of the shared state
  } cases[] = {
      {"j with nothing selected", ShortcutPreset::gmail, {}, "", ch('j'), "", false, "sel=a"},
      {"j", ShortcutPreset::gmail, {}, "a", ch('j'), "", false, "sel=b"},
      {"k", ShortcutPreset::gmail, {}, "b", ch('k'), "", false, "sel=a"},
      {"shift-i marks read", ShortcutPreset::gmail, {}, "b", ch('I'), "setSeen(b,true,true)", false, "sel=b"},
      {"shift-u marks unread", ShortcutPreset::gmail, {}, "b", ch('U'), "setSeen(b,false,true)", false, "sel=b"},
      {"i is not a key of gmail", ShortcutPreset::gmail, {}, "b", ch('i'), "", true, "sel=b"},
      {"e archives and selects the next row", ShortcutPreset::gmail, {}, "b", ch('e'), "archive(b)", false, "sel=c"},
      {"e at the last row selects the one above", ShortcutPreset::gmail, {}, "c", ch('e'), "archive(c)", false, "sel=b"},
      {"e with nothing to act on is still used", ShortcutPreset::gmail, {}, "", ch('e'), "", false, "sel="},
      {"# deletes", ShortcutPreset::gmail, {}, "a", ch('#'), "trash(a)", false, "sel=b"},
      {"u goes back under gmail", ShortcutPreset::gmail, {}, "a", ch('u'), "", false, "sel="},
      {"u toggles read under superhuman", ShortcutPreset::superhuman, {}, "a", ch('u'), "toggleRead(a)", false, "sel=a"},
      {"shift-i is not a superhuman key", ShortcutPreset::superhuman, {}, "a", ch('I'), "", true, "sel=a"},
      {"h snoozes under superhuman", ShortcutPreset::superhuman, {}, "a", ch('h'), "", false, "sel=a snooze=a"},
      {"b snoozes under gmail", ShortcutPreset::gmail, {}, "b", ch('b'), "", false, "sel=b snooze=b"},
      {"s stars", ShortcutPreset::gmail, {}, "c", ch('s'), "toggleFlagged(c)", false, "sel=c"},
      {"v opens the move picker", ShortcutPreset::gmail, {}, "a", ch('v'), "", false, "sel=a move=a"},
      {"l opens the label picker", ShortcutPreset::gmail, {}, "a", ch('l'), "", false, "sel=a label=a"},
      {"v with nothing selected opens no picker", ShortcutPreset::gmail, {}, "", ch('v'), "", false, "sel="},
      {"! marks as spam", ShortcutPreset::gmail, {}, "a", ch('!'),
       "move(a,spam,Marked as spam,xmark.octagon)", false, "sel=b"},
      {"/ opens the palette", ShortcutPreset::gmail, {}, "", ch('/'), "", false, "sel= palette"},
      {"z undoes", ShortcutPreset::gmail, {}, "", ch('z'), "undo", false, "sel="},
      {"r", ShortcutPreset::gmail, {}, "a", ch('r'), "", false, "sel=a reply=reply"},
      {"a", ShortcutPreset::gmail, {}, "a", ch('a'), "", false, "sel=a reply=replyAll"},
      {"f", ShortcutPreset::gmail, {}, "a", ch('f'), "", false, "sel=a reply=forward"},
      {"r with two selected asks for no reply", ShortcutPreset::gmail, {}, "ab", ch('r'), "", false, "sel=ab"},
      {"2 goes to Other", ShortcutPreset::gmail, {}, "a", ch('2'), "", false, "sel= mailbox=other"},
      {"1 stays in Important", ShortcutPreset::gmail, {}, "a", ch('1'), "", false, "sel=a"},
      {"? asks", ShortcutPreset::gmail, {}, "a", ch('?'), "", false, "sel= ask"},
      {"o opens the first row", ShortcutPreset::gmail, {}, "", ch('o'), "", false, "sel=a"},
      {"o with a selection does nothing", ShortcutPreset::gmail, {}, "b", ch('o'), "", false, "sel=b"},
      {"x keeps the selection", ShortcutPreset::gmail, {}, "b", ch('x'), "", false, "sel=b"},
      {"c without an account asks for one", ShortcutPreset::gmail, {}, "", ch('c'), "", false, "sel= addAccount"},
      {"apple mail binds no letter", ShortcutPreset::appleMail, {}, "a", ch('j'), "", true, "sel=a"},
      {"down", ShortcutPreset::appleMail, {}, "a", key(Qt::Key_Down), "", false, "sel=b"},
      {"up", ShortcutPreset::appleMail, {}, "b", key(Qt::Key_Up), "", false, "sel=a"},
      {"backspace deletes", ShortcutPreset::appleMail, {}, "a", key(Qt::Key_Backspace), "trash(a)", false, "sel=b"},
      {"forward delete deletes", ShortcutPreset::gmail, {}, "b", key(Qt::Key_Delete), "trash(b)", false, "sel=c"},
      {"escape empties the selection", ShortcutPreset::appleMail, {}, "a", key(Qt::Key_Escape), "", false, "sel="},
      {"escape without a selection goes on", ShortcutPreset::gmail, {}, "", key(Qt::Key_Escape), "", true, "sel="},
      {"return is unbound", ShortcutPreset::gmail, {}, "a", key(Qt::Key_Return), "", true, "sel=a"},
      {"override moves archive to y", ShortcutPreset::gmail, {{"archive", "y"}}, "a", ch('y'), "archive(a)", false, "sel=b"},
      {"override leaves e unbound", ShortcutPreset::gmail, {{"archive", "y"}}, "a", ch('e'), "", true, "sel=a"},
      {"empty override unbinds", ShortcutPreset::gmail, {{"archive", ""}}, "a", ch('e'), "", true, "sel=a"},
      {"override of no action is ignored", ShortcutPreset::gmail, {{"archiv", "q"}, {"Archive", ""}}, "a", ch('e'),
       "archive(a)", false, "sel=b"},
      {"override binds return", ShortcutPreset::gmail, {{"toggleRead", "Return"}}, "a", key(Qt::Key_Return),
       "toggleRead(a)", false, "sel=a"},
      {"overrides apply under apple mail", ShortcutPreset::appleMail, {{"star", "s"}}, "a", ch('s'),
       "toggleFlagged(a)", false, "sel=a"},
      {"the earlier action wins a shared key", ShortcutPreset::gmail, {{"archive", "j"}}, "a", ch('j'), "", false,
       "sel=b"},
      {"command-z undoes", ShortcutPreset::appleMail, {}, "a", key(Qt::Key_Z, Qt::ControlModifier), "undo", false, "sel=a"},
      {"command-shift-z redoes", ShortcutPreset::gmail, {}, "a",
       key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier), "redo", false, "sel=a"},
      {"command-option-z goes on", ShortcutPreset::gmail, {}, "a",
       key(Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier), "", true, "sel=a"},
      {"command-e goes on", ShortcutPreset::gmail, {}, "a", key(Qt::Key_E, Qt::ControlModifier), "", true, "sel=a"},
      {"command-p prints", ShortcutPreset::gmail, {}, "a", key(Qt::Key_P, Qt::ControlModifier), "print", false, "sel=a"},
      {"command-p prints with nothing selected", ShortcutPreset::appleMail, {}, "", key(Qt::Key_P, Qt::ControlModifier),
       "print", false, "sel="},
      {"command-shift-p goes on", ShortcutPreset::gmail, {}, "a",
       key(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier), "", true, "sel=a"},
      {"option-j goes on", ShortcutPreset::gmail, {}, "a", ch('j', Qt::AltModifier), "", true, "sel=a"},
      {"shift alone does not block", ShortcutPreset::gmail, {}, "a", ch('#'), "trash(a)", false, "sel=b"},
  };
  for (const auto &c : cases) {
    prefs->setShortcutPreset(c.preset);
    prefs->setCustomShortcuts(c.overrides);
    // Has to come before the selection is set, since a change of mailbox clears it. After the case
    // for "2" the state is in Other; going back later would leave the following case with nothing
    // selected.
    state->setMailbox(Mailbox::important());
    state->setVisibleRows(rows("abc"));
    // Splitting at "" gives single characters but also an empty string at each end, which
    // SkipEmptyParts removes: "ab" becomes [a, b] and "" an empty list.
    state->setSelectionList(QString(c.selected).split("", Qt::SkipEmptyParts));
    // Whatever the previous case opened must be closed, because an open palette or picker makes
    // the shortcuts let keys through.
    state->setShowPalette(false);
    state->setShowAddAccount(false);
    state->setSnoozeTarget(std::nullopt);
    state->setMoveTarget(std::nullopt);
    state->setLabelTarget(std::nullopt);
    state->setReplyRequest(std::nullopt);
    engine.calls.clear();
    // The counter runs on over all cases and is never reset, so a passed key shows as growth from
    // this value.
    const int before = passedOn();
    const QUuid ask = state->askRequest();

    press(c.press);

    EXPECT_EQ(engine.calls.join(" "), c.calls) << c.name;
    EXPECT_EQ(passedOn() > before, c.passedOn) << c.name;
    EXPECT_EQ(snapshot(ask), c.after) << c.name;
  }
}

TEST_F(ShortcutTest, NoShortcutWhileATextFieldHasFocus) {
  state->setSelectionList({"a"});
  for (const char *name : {"field", "area"}) {
    QQuickItem *field = item(name);
    ASSERT_TRUE(field);
    field->forceActiveFocus();
    // Checked before any key is sent, so that a focus problem is not mistaken for a shortcut that
    // was wrongly held back.
    ASSERT_TRUE(KeyboardShortcuts::isTyping()) << name;
    engine.calls.clear();
    for (char c : {'e', 'j', '#'}) press(ch(c));
    press(key(Qt::Key_Down));
    press(key(Qt::Key_Z, Qt::ControlModifier)); // the field's own undo
    EXPECT_TRUE(engine.calls.isEmpty()) << name << ": " << engine.calls.join(" ").toStdString();
    EXPECT_EQ(state->selectionList(), QStringList{"a"}) << name;
    // Two results are accepted because Control-Z went to the field: its undo may have removed the
    // typed text, or the text is still there. Anything else means that a key was lost or changed
    // on the way.
    EXPECT_TRUE(field->property("text").toString().startsWith("ej#") || field->property("text").toString().isEmpty())
        << name << " got " << field->property("text").toString().toStdString();
  }
  // The typed text reached the field.
  item("field")->setProperty("text", "");
  item("field")->forceActiveFocus();
  press(ch('e'));
  EXPECT_EQ(item("field")->property("text").toString(), "e");

  // Read-only text that only shows a quote does not count as typing.
  item("quote")->forceActiveFocus();
  EXPECT_FALSE(KeyboardShortcuts::isTyping());
  press(ch('j'));
  EXPECT_EQ(state->selectionList(), QStringList{"b"});

  item("list")->forceActiveFocus();
  EXPECT_FALSE(KeyboardShortcuts::isTyping());
}

TEST_F(ShortcutTest, OpenPaletteAskOrPickerKeepTheKeys) {
  state->setSelectionList({"a"});
  // Each entry opens or closes one of the things that hold the keys back. The label picker is
  // opened with an empty list, since it is the presence of a target that counts, not its content.
  const std::function<void(bool)> open[] = {
      [&](bool on) { state->setShowPalette(on); },
      [&](bool on) { state->setShowAsk(on); },
      [&](bool on) { state->setSnoozeTarget(on ? std::optional(rows("a")) : std::nullopt); },
      [&](bool on) { state->setMoveTarget(on ? std::optional(rows("a")) : std::nullopt); },
      [&](bool on) { state->setLabelTarget(on ? std::optional(QList<MailMessage>{}) : std::nullopt); },
  };
  for (const auto &setOpen : open) {
    setOpen(true);
    engine.calls.clear();
    const int before = passedOn();
    press(ch('e'));
    press(key(Qt::Key_Down));
    EXPECT_TRUE(engine.calls.isEmpty());
    // Both "e" and Down must have reached the list item. The check stands before Control-Z, which
    // is used up as a shortcut and would not be counted.
    EXPECT_EQ(passedOn(), before + 2);
    // Command-Z comes before that rule.
    press(key(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_EQ(engine.calls, QStringList{"undo"});
    // Closed before the next entry opens, so that each one is shown to hold the keys back by
    // itself.
    setOpen(false);
  }
  EXPECT_EQ(state->selectionList(), QStringList{"a"});
}

// Only the main window has shortcuts: not settings or conversation windows,
// and not a panel, even one named like the main window.
TEST_F(ShortcutTest, OtherWindowsHaveNoShortcuts) {
  state->setSelectionList({"a"});
  // The first two are ordinary windows with other names. The last two have a name that begins with
  // "main" but the flags of a panel, so the name alone must not be enough.
  const struct {
    const char *name;
    Qt::WindowFlags flags;
  } windows[] = {
      {"settings", Qt::Window},
      {"thread", Qt::Window},
      {"main", Qt::Tool},
      {"main-notch", Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint},
  };
  for (const auto &w : windows) {
    QWindow other;
    other.setObjectName(w.name);
    other.setFlags(w.flags);
    other.resize(100, 100);
    other.show();
    other.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other)) << w.name;
    engine.calls.clear();
    press(&other, ch('e'));
    press(&other, key(Qt::Key_Down));
    // Unlike an open palette, another window makes no exception for undo.
    press(&other, key(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_TRUE(engine.calls.isEmpty()) << w.name;
    EXPECT_EQ(state->selectionList(), QStringList{"a"}) << w.name;
  }
  // The window that owns the shortcuts becomes active again and "e" works, so the silence above
  // came from the other windows and not from shortcuts that had stopped working.
  window->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  press(ch('e'));
  EXPECT_EQ(engine.calls, QStringList{"archive(a)"});
}

TEST_F(ShortcutTest, ChangesToTheSettingsTakeEffectAtTheNextKey) {
  state->setSelectionList({"a"});
  // The default preset has no action on "h"; after the switch to superhuman the same key snoozes.
  // Nothing is installed again in between, so the bindings must be read at each press.
  press(ch('h'));
  EXPECT_FALSE(state->snoozeTarget());
  prefs->setShortcutPreset(ShortcutPreset::superhuman);
  press(ch('h'));
  EXPECT_TRUE(state->snoozeTarget());
  // An open snooze picker would hold the next keys back, and the check that "h" no longer works
  // would pass for the wrong reason.
  state->setSnoozeTarget(std::nullopt);
  prefs->setCustomShortcuts({{"snooze", "w"}});
  press(ch('h'));
  EXPECT_FALSE(state->snoozeTarget());
  press(ch('w'));
  EXPECT_TRUE(state->snoozeTarget());
}

TEST_F(ShortcutTest, KeysWithoutAnEngineAreStillUsed) {
  // Without an engine there is nobody to archive or undo, yet both keys are used up and the
  // selection still moves on from b to c. The engine pointer has to be tested before each call.
  shortcuts->setEngine(nullptr);
  state->setSelectionList({"b"});
  const int before = passedOn();
  press(ch('e'));
  press(key(Qt::Key_Z, Qt::ControlModifier));
  EXPECT_EQ(passedOn(), before);
  EXPECT_EQ(state->selectionList(), QStringList{"c"});
}

TEST(KeyboardShortcutTables, ActionsTitlesAndPresets) {
  const QList<Action> all = KeyboardShortcuts::allActions();
  // A new action changes this number, and its place in the list matters too: when two actions
  // share a key, the earlier one runs.
  ASSERT_EQ(all.size(), 25);
  EXPECT_EQ(KeyboardShortcuts::toRaw(all.front()), "next");
  EXPECT_EQ(KeyboardShortcuts::toRaw(all.back()), "other");
  for (Action a : all) {
    // Raw names are the keys of the custom shortcuts in Prefs, so each one must lead back to its
    // own action. The match is exact, including letter case, as the two failing lookups below
    // show.
    EXPECT_EQ(KeyboardShortcuts::actionFromRaw(KeyboardShortcuts::toRaw(a)), a);
    EXPECT_FALSE(KeyboardShortcuts::title(a).isEmpty());
  }
  EXPECT_FALSE(KeyboardShortcuts::actionFromRaw("Next"));
  EXPECT_FALSE(KeyboardShortcuts::actionFromRaw("nextt"));
  EXPECT_EQ(KeyboardShortcuts::title(Action::toggleRead), "Read / unread");
  EXPECT_EQ(KeyboardShortcuts::title(Action::ask), "Ask Quirn");
  EXPECT_EQ(KeyboardShortcuts::title(Action::trash), "Delete");
  EXPECT_EQ(KeyboardShortcuts::defaults(ShortcutPreset::gmail).size(), 23);
  EXPECT_EQ(KeyboardShortcuts::defaults(ShortcutPreset::superhuman).size(), 21);
  // Arrows, Backspace and Escape still work under this preset in the key press test, so they do
  // not come from these tables.
  EXPECT_TRUE(KeyboardShortcuts::defaults(ShortcutPreset::appleMail).isEmpty());
  // Under gmail "/" opens the palette all the same, through an action other than this one.
  EXPECT_FALSE(KeyboardShortcuts::defaults(ShortcutPreset::gmail).contains(Action::palette));
  // Its gmail key "u" toggles read and unread in this preset.
  EXPECT_FALSE(KeyboardShortcuts::defaults(ShortcutPreset::superhuman).contains(Action::back));
  EXPECT_EQ(KeyboardShortcuts::defaults(ShortcutPreset::superhuman).value(Action::snooze), "h");
}

TEST_F(SettingsTest, KeyLookupFollowsPresetAndOverrides) {
  Prefs prefs;
  // The case of the letter is part of the binding: "I" means Shift-I, and a plain "i" finds
  // nothing.
  EXPECT_EQ(KeyboardShortcuts::key(Action::markRead, prefs), QString("I"));
  EXPECT_FALSE(KeyboardShortcuts::key(Action::palette, prefs));
  prefs.setCustomShortcuts({{"palette", "p"}, {"markRead", ""}, {"bogus", "q"}});
  EXPECT_EQ(KeyboardShortcuts::key(Action::palette, prefs), QString("p"));
  EXPECT_FALSE(KeyboardShortcuts::key(Action::markRead, prefs));
  // Starts from the 23 gmail defaults, gains palette, loses markRead through its empty override,
  // and ignores "bogus": 23 again.
  EXPECT_EQ(KeyboardShortcuts::binding(prefs).size(), 23);
  prefs.setShortcutPreset(ShortcutPreset::appleMail);
  // This preset adds nothing of its own, so the overrides alone remain, and the empty one for
  // markRead leaves no entry.
  EXPECT_EQ(KeyboardShortcuts::binding(prefs), (QHash<Action, QString>{{Action::palette, "p"}}));
  EXPECT_EQ(KeyboardShortcuts::actionForKey("p", prefs), Action::palette);
  // An action unbound by an empty override must not be found by an empty key.
  EXPECT_FALSE(KeyboardShortcuts::actionForKey("", prefs));
}
