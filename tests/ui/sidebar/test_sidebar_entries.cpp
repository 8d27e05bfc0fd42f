// The sidebar's order and hidden entries as stored in the settings: the
// resolved order, what stays visible, and the editor's changes read back
// from the settings file.
#include "settings/prefs.h"
#include "ui/sidebar/sidebar_entry.h"
#include "ui/sidebar/sidebar_settings_model.h"

#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quirn;

namespace {

// Checks how the sidebar's stored order and hidden list turn into entries, and what the editor
// writes back. The tests change settings through Prefs, SidebarSettings or SidebarSettingsModel,
// then compare the resolved entries, by their raw names, with what stored() reads from the
// settings. The fixture clears those settings before making its Prefs, so each of its tests starts
// from the defaults.
QStringList raws(const QList<SidebarEntry> &entries) {
  QStringList out;
  for (SidebarEntry e : entries) out.push_back(toRaw(e));
  return out;
}

QStringList declared() { return raws(allSidebarEntries()); }

// Opens a new QSettings on each call, so it reads what was stored and not what a Prefs object
// remembers. A missing key and an empty list both come back empty.
QStringList stored(const char *key) { return QSettings("Quirn", "Quirn").value(key).toStringList(); }

class SidebarEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings("Quirn", "Quirn").clear();
    prefs_ = std::make_unique<Prefs>();
  }
  // A pointer, because Prefs must be made after SetUp has cleared the settings; a plain member
  // would be constructed before SetUp runs.
  std::unique_ptr<Prefs> prefs_;
};

TEST(SidebarEntry, RawValuesTitlesAndSymbols) {
  // The moves below rely on this number: 24 is the position after the last row, and 21 is the row
  // of trash.
  ASSERT_EQ(allSidebarEntries().size(), 24);
  EXPECT_EQ(declared().first(), "ask");
  EXPECT_EQ(declared().last(), "accounts");
  for (SidebarEntry e : allSidebarEntries()) {
    SCOPED_TRACE(toRaw(e).toStdString());
    EXPECT_EQ(sidebarEntryFromRaw(toRaw(e)), e);
    EXPECT_FALSE(sidebarEntryTitle(e).isEmpty());
    EXPECT_FALSE(sidebarEntrySymbol(e).isEmpty());
  }
  EXPECT_EQ(sidebarEntryFromRaw("Trash"), std::nullopt);
  EXPECT_EQ(sidebarEntryFromRaw(""), std::nullopt);
  EXPECT_EQ(sidebarEntryTitle(SidebarEntry::smartHeader), QString::fromUtf8("\u201CSmart Views\u201D heading"));
  EXPECT_EQ(sidebarEntryTitle(SidebarEntry::accounts), "Accounts and folders");
  // Two entries share a symbol, so a symbol can't be used to tell entries apart.
  EXPECT_EQ(sidebarEntrySymbol(SidebarEntry::other), sidebarEntrySymbol(SidebarEntry::newsletters));
}

TEST_F(SidebarEntries, ResolvedOrderAndVisibleEntriesFromTheStoredLists) {
  // The expected order for a partial list: the stored names first, in their stored order, then the
  // remaining entries as declared.
  QStringList trashSentRest = {"trash", "sent"};
  for (const QString &r : declared())
    if (r != "trash" && r != "sent") trashSentRest.push_back(r);
  QStringList noSmartHeader = declared();
  noSmartHeader.removeAll("smartHeader");
  struct Case {
    const char *name;
    QStringList order;
    QStringList hidden;
    QStringList entries;
    QStringList visible;
  };
  const Case cases[] = {
      {"nothing stored", {}, {}, declared(), declared()},
      {"only trash and sent", {"trash", "sent"}, {}, trashSentRest, trashSentRest},
      {"unknown names and other capitals are skipped", {"Trash", "inbox2", "trash", "bogus", "sent"}, {},
       trashSentRest, trashSentRest},
      {"a name twice counts once", {"trash", "sent", "trash"}, {}, trashSentRest, trashSentRest},
      {"hiding the heading leaves the smart views", {}, {"smartHeader"}, declared(), noSmartHeader},
      {"a hidden name that names nothing", {}, {"bogus", "SmartHeader"}, declared(), declared()},
      {"hidden twice", {}, {"smartHeader", "smartHeader"}, declared(), noSmartHeader},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    prefs_->setSidebarOrder(c.order);
    prefs_->setHiddenMailboxes(c.hidden);
    // Read back as a fresh start would: from the settings file.
    Prefs fresh;
    EXPECT_EQ(raws(SidebarSettings::entries(fresh)), c.entries);
    EXPECT_EQ(raws(SidebarSettings::visibleEntries(fresh)), c.visible);
  }
}

TEST_F(SidebarEntries, ShowingAndHidingWritesTheHiddenList) {
  prefs_->setHiddenMailboxes({"trash", "sent", "trash", "bogus"});
  EXPECT_FALSE(SidebarSettings::isShown(*prefs_, SidebarEntry::trash));
  SidebarSettings::setShown(*prefs_, SidebarEntry::trash, true);
  // Showing an entry removes every copy of its name, here both of trash, and leaves the unknown
  // "bogus" where it was.
  EXPECT_EQ(stored("hiddenMailboxes"), QStringList({"sent", "bogus"}));
  EXPECT_TRUE(SidebarSettings::isShown(*prefs_, SidebarEntry::trash));
  SidebarSettings::setShown(*prefs_, SidebarEntry::drafts, false);
  // A newly hidden entry goes at the end of the list.
  EXPECT_EQ(stored("hiddenMailboxes"), QStringList({"sent", "bogus", "drafts"}));
  SidebarSettings::setShown(*prefs_, SidebarEntry::drafts, true);
  EXPECT_EQ(stored("hiddenMailboxes"), QStringList({"sent", "bogus"}));
}

TEST_F(SidebarEntries, MovesStoreTheWholeOrder) {
  struct Case {
    const char *name;
    QList<int> sources;
    int target;
    QStringList firstFour;
  };
  // The target is a gap in the list as it stood before the move. Row 0 moved to 2 therefore lands
  // at index 1, since taking it out shifts the rest up by one. Rows 0 and 2 moved to 4 go in
  // together, in their old order, just before allInboxes.
  const Case cases[] = {
      {"down past one", {0}, 2, {"today", "ask", "important", "other"}},
      {"up to the top", {3}, 0, {"other", "ask", "today", "important"}},
      {"onto itself", {1}, 1, {"ask", "today", "important", "other"}},
      {"to the end", {0}, 24, {"today", "important", "other", "allInboxes"}},
      {"two rows", {0, 2}, 4, {"today", "other", "ask", "important"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case counts its rows from the declared order, so the previous move has to be undone.
    SidebarSettings::reset(*prefs_);
    SidebarSettings::move(*prefs_, c.sources, c.target);
    const QStringList order = stored("sidebarOrder");
    ASSERT_EQ(order.size(), 24);
    EXPECT_EQ(order.mid(0, 4), c.firstFour);
    // With 24 names stored and 24 of them different, no entry was lost or doubled.
    EXPECT_EQ(QSet<QString>(order.begin(), order.end()).size(), 24);
  }
  // The last case left today on top, so a move starting from the stored order sends today to the
  // end. One starting from the declared order would send ask.
  SidebarSettings::move(*prefs_, {0}, 24);
  EXPECT_EQ(stored("sidebarOrder").last(), "today");
}

TEST_F(SidebarEntries, AHiddenEntryMovesAndKeepsItsPlace) {
  SidebarSettings::setShown(*prefs_, SidebarEntry::trash, false);
  // Row numbers count hidden entries too: trash is still row 21 although it isn't shown.
  SidebarSettings::move(*prefs_, {21}, 0);
  EXPECT_EQ(stored("sidebarOrder").first(), "trash");
  EXPECT_FALSE(raws(SidebarSettings::visibleEntries(*prefs_)).contains("trash"));
  SidebarSettings::setShown(*prefs_, SidebarEntry::trash, true);
  EXPECT_EQ(raws(SidebarSettings::visibleEntries(*prefs_)).first(), "trash");
}

TEST_F(SidebarEntries, ResetEmptiesBothKeys) {
  SidebarSettings::move(*prefs_, {5}, 0);
  SidebarSettings::setShown(*prefs_, SidebarEntry::spam, false);
  SidebarSettings::reset(*prefs_);
  QSettings s("Quirn", "Quirn");
  // Reset leaves both keys in place with empty lists. stored() couldn't tell that from missing
  // keys, hence contains().
  EXPECT_TRUE(s.contains("sidebarOrder"));
  EXPECT_TRUE(s.contains("hiddenMailboxes"));
  EXPECT_TRUE(stored("sidebarOrder").isEmpty());
  EXPECT_TRUE(stored("hiddenMailboxes").isEmpty());
  EXPECT_EQ(raws(SidebarSettings::visibleEntries(*prefs_)), declared());
}

TEST_F(SidebarEntries, EditorRowsFollowTheSettings) {
  SidebarSettingsModel model(*prefs_);
  ASSERT_EQ(model.rowCount(), 24);
  const auto raw = [&](int row) { return model.data(model.index(row), SidebarSettingsModel::RawRole).toString(); };
  const auto shown = [&](int row) { return model.data(model.index(row), SidebarSettingsModel::ShownRole).toBool(); };
  for (int i = 0; i < 24; ++i) EXPECT_TRUE(shown(i)) << i;
  model.setShown(2, false);
  EXPECT_FALSE(shown(2));
  EXPECT_EQ(stored("hiddenMailboxes"), QStringList({"important"}));
  // The same gap rule as above: ask leaves row 0 for gap 3 and ends at row 2, behind today and
  // important.
  model.move(0, 3);
  EXPECT_EQ(raw(2), "ask");
  EXPECT_FALSE(shown(1));  // important, moved up by one, still unticked
  EXPECT_EQ(stored("sidebarOrder").size(), 24);
  model.reset();
  // The model must follow the reset by itself, with its order and its ticks back to the defaults.
  EXPECT_EQ(raw(0), "ask");
  for (int i = 0; i < 24; ++i) EXPECT_TRUE(shown(i)) << i;
}

}  // namespace
