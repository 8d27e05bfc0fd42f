// The rules tab's lists over an engine with a store of its own: each rule's
// lines, the switch, and blocking and unblocking by hand, read back after
// the engine's change notice.
#include "ui/settings/rules_settings_model.h"

#include "support/engine_world.h"
#include "ui/settings/rule_editor_form.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

using namespace quirn;
using quirn::test::EngineWorld;

namespace {

class RulesTab : public ::testing::Test {
 protected:
  // The engine's change notice comes 150 ms after a change.
  void raise() { world_.clock.advance(200); }
  QStringList blockedLines() {
    QStringList out;
    for (const QVariant &v : model_.blocked()) {
      const QVariantMap m = v.toMap();
      out << (m.value("hasName").toBool() ? m.value("name").toString() + " <" + m.value("email").toString() + ">"
                                           : m.value("email").toString());
    }
    return out;
  }
  EngineWorld world_{"rules-tab"};
  RulesSettingsModel model_{*world_.engine};
};

TEST_F(RulesTab, RuleLinesShowNameOrContainsAndTheActions) {
  MailRule plain = RuleEditorForm::blankRule();
  plain.contains = "newsletter";
  MailRule full = RuleEditorForm::blankRule();
  full.name = "Newsletters";
  full.field = MailRule::Field::subject;
  full.contains = "weekly";
  full.label = "News";
  full.category = 1;
  full.markRead = true;
  full.archive = true;
  MailRule spaces = RuleEditorForm::blankRule();
  spaces.name = "  ";
  spaces.contains = "x";
  EXPECT_TRUE(model_.rules().isEmpty());
  for (const MailRule &r : {plain, full, spaces}) world_.engine->saveRule(r);
  QSignalSpy changed(&model_, &RulesSettingsModel::changed);
  raise();
  EXPECT_GE(changed.count(), 1);
  const QVariantList rows = model_.rules();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].toMap().value("title").toString(), "newsletter");
  EXPECT_EQ(rows[0].toMap().value("summary").toString(), "Sender contains \u201Cnewsletter\u201D \u2192 does nothing yet");
  EXPECT_EQ(rows[1].toMap().value("title").toString(), "Newsletters");
  EXPECT_EQ(rows[1].toMap().value("summary").toString(),
            "Subject contains \u201Cweekly\u201D \u2192 label \u201CNews\u201D, Other, mark read, archive");
  EXPECT_EQ(rows[2].toMap().value("title").toString(), "  ");
}

// Every mail change raises the engine's revision; the lists (and the views
// made over them) change only when a rule or a blocked entry did.
TEST_F(RulesTab, ListsChangeOnlyWhenTheirRowsDo) {
  MailRule r = RuleEditorForm::blankRule();
  r.contains = "acme";
  QSignalSpy changed(&model_, &RulesSettingsModel::changed);
  struct Step {
    const char *name;
    std::function<void()> act;
    bool changes;
  } steps[] = {
      {"a rule saved", [&] { world_.engine->saveRule(r); }, true},
      {"mail changed, rules not", [&] { world_.engine->scheduleChange(); }, false},
      {"a sender blocked", [&] { model_.block("spam@example.com"); }, true},
      {"mail changed again", [&] { world_.engine->scheduleChange(); }, false},
  };
  for (const Step &st : steps) {
    SCOPED_TRACE(st.name);
    changed.clear();
    st.act();
    raise();
    EXPECT_EQ(changed.count() > 0, st.changes);
  }
  EXPECT_EQ(model_.ruleCount(), 1);
  EXPECT_EQ(model_.blockedCount(), 1);
  EXPECT_EQ(blockedLines(), QStringList{"spam@example.com"});
}

TEST_F(RulesTab, SwitchStoresTheRuleAtOnce) {
  MailRule r = RuleEditorForm::blankRule();
  r.contains = "acme";
  world_.engine->saveRule(r);
  model_.setEnabled(r.id.toString(), false);
  ASSERT_EQ(world_.store->rules().size(), 1);
  EXPECT_FALSE(world_.store->rules().first().enabled);
  EXPECT_EQ(world_.store->rules().first().contains, "acme");
  model_.setEnabled(r.id.toString(), true);
  EXPECT_TRUE(world_.store->rules().first().enabled);
}

TEST_F(RulesTab, BlockingAndUnblockingByHand) {
  struct Case {
    const char *name;
    QString typed;
    bool canBlock;
    QStringList after;
  } cases[] = {
      {"domain without @", "example.com", false, {}},
      {"address with capitals and spaces", "  Spam@Example.COM ", true, {"spam@example.com"}},
      {"a domain", "@Junk.example", true, {"@junk.example", "spam@example.com"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RulesSettingsModel::canBlock(c.typed), c.canBlock);
    if (c.canBlock) model_.block(c.typed);
    QTest::qWait(5);  // the store stamps entries with the real time: a later one is listed first
    raise();
    EXPECT_EQ(blockedLines(), c.after);
  }
  // Blocking again replaces the entry: newest first, its name cleared.
  // As the engine's own blocking does: the store's write, then its notice.
  ASSERT_TRUE(world_.store->block("named@example.org", QString("Named Sender")));
  world_.engine->scheduleChange();
  raise();
  EXPECT_EQ(blockedLines().first(), "Named Sender <named@example.org>");
  QTest::qWait(5);
  model_.block("NAMED@example.org");
  raise();
  EXPECT_EQ(blockedLines().first(), "named@example.org");
  model_.unblock("Spam@example.com");
  raise();
  EXPECT_EQ(blockedLines(), QStringList({"named@example.org", "@junk.example"}));
  EXPECT_FALSE(world_.store->isBlocked("spam@example.com"));
}

}  // namespace
