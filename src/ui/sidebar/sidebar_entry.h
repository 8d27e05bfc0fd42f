#pragma once
// The places of the sidebar, and how the stored order and hidden list become
// the list of entries. The sidebar and its editor resolve the order the same
// way, so a stored order from another version never loses an entry.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quirn {

class Prefs;

// Declared order is the default order of the sidebar; raw values are the
// case names.
enum class SidebarEntry {
  ask, today, important, other, allInboxes, needsReply, snoozed, scheduled, starred, waitingOn, smartHeader,
  newsletters, receipts, attachments, cleanup, people, mailboxesHeader, sent, drafts, archive, spam, trash,
  labels, accounts
};

QString toRaw(SidebarEntry entry);
// Exact, case-sensitive.
std::optional<SidebarEntry> sidebarEntryFromRaw(const QString &raw);
const QList<SidebarEntry> &allSidebarEntries();
// The editor's texts.
QString sidebarEntryTitle(SidebarEntry entry);
QString sidebarEntrySymbol(SidebarEntry entry);

// The sidebar's order and visibility, read from and written to the settings.
class SidebarSettings {
 public:
  // Every entry: the stored order's known names first, then the rest in
  // declared order.
  static QList<SidebarEntry> entries(const Prefs &prefs);
  static QList<SidebarEntry> entries(const QStringList &order);
  // entries() without those whose raw value is in the hidden list.
  static QList<SidebarEntry> visibleEntries(const Prefs &prefs);
  static QList<SidebarEntry> visibleEntries(const QStringList &order, const QStringList &hidden);
  static bool isShown(const Prefs &prefs, SidebarEntry entry);
  // Shown removes every occurrence from the hidden list; hidden appends one.
  static void setShown(Prefs &prefs, SidebarEntry entry, bool shown);
  // Moves the rows at `sources` (offsets in entries()) before `target`, as a
  // list move does, and stores all 24 in the new order.
  static void move(Prefs &prefs, const QList<int> &sources, int target);
  static void reset(Prefs &prefs);
};

}  // namespace quirn
