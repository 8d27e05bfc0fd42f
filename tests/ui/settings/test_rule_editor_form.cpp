// The rule sheet over an engine with a store of its own: what Save stores
// (name, label, category, a new label row), the toast of an applied rule,
// Delete Rule, and the refusals that store nothing.
#include "ui/settings/rule_editor_form.h"

#include "support/engine_world.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quirn;
using quirn::test::EngineWorld;

namespace {

// Each test gets its own world, so rules, labels and messages start empty. Only the tables inside
// a test share a store between their rows.
class RuleEditorTest : public ::testing::Test {
 protected:
  EngineWorld world_{"rule-editor"};
  MailEngine &engine() { return *world_.engine; }
  MailStore &store() { return *world_.store; }
  // The default argument is evaluated at each call, so every blank form gets a rule with an id of
  // its own. The tests that save two new rules and find both in the store depend on that.
  std::unique_ptr<RuleEditorForm> form(const MailRule &rule = RuleEditorForm::blankRule()) {
    auto f = std::make_unique<RuleEditorForm>(engine());
    f->setRule(rule);
    return f;
  }
  // Puts one message into the inbox of acct1 and returns it as stored, with the id that later
  // lookups need. The default sender contains "acme", which is what the rules here look for.
  MailMessage news(qint64 uid, const QString &sender = "news@acme.example") {
    return world_.put("acct1", "INBOX", uid, QString("Issue %1").arg(uid), FolderRole::inbox,
                      [&](MailMessage &m) { m.from = Address{QString("Acme"), sender}; });
  }
};

TEST_F(RuleEditorTest, NewRuleStartsBlankWithApplyOnAndNoDelete) {
  auto f = form();
  EXPECT_EQ(f->name(), "");
  EXPECT_EQ(f->field(), static_cast<int>(MailRule::Field::from));
  EXPECT_EQ(f->contains(), "");
  EXPECT_EQ(f->labelText(), "");
  // -1 is the form's number for no category; 0 is a real one, so it cannot serve as the empty
  // choice.
  EXPECT_EQ(f->categoryChoice(), -1);
  EXPECT_FALSE(f->markRead() || f->star() || f->archive() || f->trash());
  EXPECT_TRUE(f->runNow());
  EXPECT_FALSE(f->isStored());
  EXPECT_FALSE(f->canSave());
  EXPECT_EQ(f->fieldTitles(), QStringList({"Sender", "Recipient", "Subject", "Sender, subject or preview"}));
  // Spaces alone do not count as a text to look for, though spaces around a real text are
  // accepted.
  f->setContains("   ");
  EXPECT_FALSE(f->canSave());
  f->setContains(" x ");
  EXPECT_TRUE(f->canSave());
}

// In each row, start shapes the rule before the form loads it, edit works on the open form, and
// check sees the rule read back from the store. A value lost on loading or on saving therefore
// fails the row.
TEST_F(RuleEditorTest, SaveStoresWhatTheSheetShows) {
  struct Case {
    const char *name;
    std::function<void(MailRule &)> start;
    std::function<void(RuleEditorForm &)> edit;
    std::function<void(const MailRule &)> check;
  } cases[] = {
      {"blank name takes contains as typed", [](MailRule &) {},
       [](RuleEditorForm &f) {
         // The blank name is replaced by the contains text with its spaces kept: " news ", not
         // "news". Only the label is trimmed.
         f.setName("  ");
         f.setContains(" news ");
       },
       [](const MailRule &r) {
         EXPECT_EQ(r.name, " news ");
         EXPECT_EQ(r.contains, " news ");
       }},
      {"label trimmed", [](MailRule &) {},
       [](RuleEditorForm &f) {
         f.setContains("acme");
         f.setLabelText("  Work  ");
       },
       [](const MailRule &r) { EXPECT_EQ(r.label, QString("Work")); }},
      {"label of spaces is none", [](MailRule &) {},
       [](RuleEditorForm &f) {
         f.setContains("acme");
         f.setLabelText("   ");
       },
       [](const MailRule &r) { EXPECT_EQ(r.label, std::nullopt); }},
      {"label and category round trip",
       [](MailRule &r) {
         r.contains = "acme";
         r.label = "Work";
         r.category = 1;
       },
       [](RuleEditorForm &f) {
         // This edit changes nothing. It checks that loading filled the fields, and the save that
         // follows must then write the same values back.
         EXPECT_EQ(f.labelText(), "Work");
         EXPECT_EQ(f.categoryChoice(), 1);
       },
       [](const MailRule &r) {
         EXPECT_EQ(r.label, QString("Work"));
         EXPECT_EQ(r.category, 1);
       }},
      {"leave as is drops the category",
       [](MailRule &r) {
         r.contains = "acme";
         r.category = 0;
       },
       [](RuleEditorForm &f) { f.setCategoryChoice(-1); }, [](const MailRule &r) { EXPECT_EQ(r.category, std::nullopt); }},
      {"field and actions", [](MailRule &) {},
       [](RuleEditorForm &f) {
         f.setContains("acme");
         f.setField(static_cast<int>(MailRule::Field::subject));
         f.setMarkRead(true);
         f.setStar(true);
       },
       [](const MailRule &r) {
         EXPECT_EQ(r.field, MailRule::Field::subject);
         EXPECT_TRUE(r.markRead && r.star);
         EXPECT_FALSE(r.archive || r.trash);
         EXPECT_TRUE(r.enabled);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MailRule start = RuleEditorForm::blankRule();
    c.start(start);
    auto f = form(start);
    c.edit(*f);
    // Apply is on by default; switched off, the row tests only what is stored.
    f->setRunNow(false);
    bool closed = false;
    // Connected before save(), because the signal comes during the call and the flag is read right
    // after it.
    QObject::connect(f.get(), &RuleEditorForm::closed, [&] { closed = true; });
    f->save();
    EXPECT_TRUE(closed);
    const QList<MailRule> rules = store().rules();
    ASSERT_FALSE(rules.isEmpty());
    // The store keeps the rules of earlier rows, so the list grows and the new rule is its last.
    // Its id must be the one the form was given.
    EXPECT_EQ(rules.last().id, start.id);
    c.check(rules.last());
  }
}

TEST_F(RuleEditorTest, NewLabelsGetARowExistingOnesKeepTheirColour) {
  // Label names differ by case here. "Work" is not the existing "work", so the first save adds a
  // row with the default colour, while the second save finds "work" and leaves #123456 alone.
  ASSERT_TRUE(store().addLabelIfMissing("work", "#123456"));
  auto f = form();
  f->setContains("acme");
  f->setLabelText("Work");
  f->setRunNow(false);
  f->save();
  auto g = form();
  g->setContains("acme");
  g->setLabelText("work");
  g->setRunNow(false);
  g->save();
  QStringList rows;
  for (const MailLabel &l : store().queryLabels("SELECT * FROM labels ORDER BY name")) rows << l.name + " " + l.colorHex;
  EXPECT_EQ(rows, QStringList({"Work #8E5CF7", "work #123456"}));
}

// A label the engine refuses to set by hand could never be carried out.
TEST_F(RuleEditorTest, RefusedLabelIsShownAndNothingStored) {
  auto f = form();
  f->setContains("acme");
  f->setLabelText("a,b");
  bool closed = false;
  QObject::connect(f.get(), &RuleEditorForm::closed, [&] { closed = true; });
  f->save();
  EXPECT_FALSE(closed);
  EXPECT_EQ(f->error(), MailEngine::labelNameProblem("a,b").value_or("<none>"));
  EXPECT_TRUE(store().rules().isEmpty());
  // The refusal must come before the label's row is made, or a label without a rule would stay
  // behind.
  EXPECT_TRUE(store().queryLabels("SELECT * FROM labels").isEmpty());
}

TEST_F(RuleEditorTest, ApplyingGivesItsToast) {
  news(1);
  for (qint64 uid = 2; uid <= 13; ++uid) news(uid, "bulk@big.example");
  struct Case {
    const char *name;
    QString contains;
    bool enabled, runNow;
    std::optional<QString> toast;
  } cases[] = {
      {"no match", "nobody", true, true, QString("Rule saved")},
      {"one match", "news@acme", true, true, QString("Rule saved and applied to 1 emails")},
      {"twelve matches", "big.example", true, true, QString("Rule saved and applied to 12 emails")},
      {"disabled rule", "big.example", false, true, QString("Rule saved")},
      {"apply off", "big.example", true, false, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The engine is shared by the rows, so a toast left from the row before would be taken for
    // this one's, above all in the row that expects none.
    engine().setToast(std::nullopt);
    MailRule r = RuleEditorForm::blankRule();
    r.enabled = c.enabled;
    auto f = form(r);
    f->setContains(c.contains);
    f->setMarkRead(true);
    f->setRunNow(c.runNow);
    f->save();
    // With apply off there is no toast at all, whereas a rule that was applied but matched
    // nothing, or is disabled, still says "Rule saved".
    if (!c.toast) {
      EXPECT_EQ(engine().toast(), std::nullopt);
      continue;
    }
    ASSERT_TRUE(engine().toast().has_value());
    EXPECT_EQ(engine().toast()->text, *c.toast);
    EXPECT_EQ(engine().toast()->symbol, "checkmark.circle");
    EXPECT_FALSE(engine().toast()->undoable);
    // An exact time can be expected because the test's clock is not advanced between the save and
    // this line.
    EXPECT_EQ(engine().toast()->expires, world_.clock.now().addSecs(3));
  }
}

// A delete rule applied at once: its toast keeps the move's Undo, and Undo
// within the six seconds leaves every message in the inbox.
TEST_F(RuleEditorTest, AppliedDeleteRuleKeepsItsUndo) {
  world_.engine->start();
  const MailMessage a = news(1), b = news(2);
  auto f = form();
  f->setContains("acme");
  f->setTrash(true);
  f->save();
  ASSERT_TRUE(engine().toast().has_value());
  EXPECT_EQ(engine().toast()->text, "Rule saved and applied to 2 emails");
  // Marking as read gives a toast without Undo; here the rule moves messages, and the toast must
  // keep the Undo that belongs to the move.
  EXPECT_TRUE(engine().toast()->undoable);
  EXPECT_TRUE(engine().hidden().contains(a.id));
  // Three of the six seconds have passed, so the Undo is still in time.
  world_.clock.advanceSecs(3);
  engine().undo();
  // Thirteen seconds in all, well past the six. A move that undo() had failed to cancel would have
  // gone out by now and would show in the folder roles and in the recorded calls.
  world_.clock.advanceSecs(10);
  world_.settle();
  EXPECT_FALSE(engine().hidden().contains(a.id));
  for (const MailMessage &m : {a, b}) {
    const std::optional<MailMessage> now = world_.get(m.id);
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(now->folderRole, FolderRole::inbox);
  }
  for (const auto &call : world_.sync().calls) EXPECT_NE(call.op, "move");
}

TEST_F(RuleEditorTest, DeleteRuleOnlyForStoredRules) {
  auto f = form();
  f->setContains("acme");
  f->setRunNow(false);
  EXPECT_FALSE(f->isStored());
  f->save();
  EXPECT_TRUE(f->isStored());
  const QUuid id = f->rule().id;
  auto g = std::make_unique<RuleEditorForm>(engine());
  g->loadStored(id.toString());
  EXPECT_EQ(g->contains(), "acme");
  // The first form saved with apply switched off, yet a form that loads the rule has it on: the
  // choice belongs to the sheet and is not stored with the rule.
  EXPECT_TRUE(g->runNow());
  g->remove();
  EXPECT_TRUE(store().rules().isEmpty());
  EXPECT_FALSE(g->isStored());
}

// Rules that no longer decode read as none; the next save keeps their text.
TEST_F(RuleEditorTest, UnreadableRulesAreKeptBeforeTheNextSave) {
  // This is valid JSON, but the id is a number where a rule has a UUID, so the list does not
  // decode.
  ASSERT_TRUE(store().setKVValue("rules", "[{\"id\": 7}]"));
  EXPECT_TRUE(store().rules().isEmpty());
  auto f = form();
  f->setContains("acme");
  f->setRunNow(false);
  f->save();
  EXPECT_EQ(store().kvValue("rules.unreadable"), QString("[{\"id\": 7}]"));
  EXPECT_EQ(store().rules().size(), 1);
  auto g = form();
  g->setContains("second");
  g->setRunNow(false);
  g->save();
  // By the second save the stored rules decode again. That save must not replace the kept text
  // with them.
  EXPECT_EQ(store().kvValue("rules.unreadable"), QString("[{\"id\": 7}]"));
  EXPECT_EQ(store().rules().size(), 2);
}

}  // namespace
