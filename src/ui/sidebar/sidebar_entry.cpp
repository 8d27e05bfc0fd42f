/*
 * Holds the fixed table of sidebar entries and turns the stored order and hidden list into the
 * entries to show, and back again. Stored names are matched against the table, so reading
 * tolerates unknown, repeated and absent names and still gives every entry once. Editing starts
 * from that resolved order and writes names back to the settings; no state is kept here besides
 * the constant table and a list built from it.
 */
#include "ui/sidebar/sidebar_entry.h"

#include "settings/prefs.h"

#include <QSet>

#include <algorithm>

namespace quirn {

namespace {

// raw is the name written to the settings, so changing one makes stored orders and hidden lists
// miss that entry. title is UTF-8, because two of the titles hold curly quotes; the other two
// texts are read as Latin-1.
struct EntryText {
  SidebarEntry entry;
  const char *raw;
  const char *title;
  const char *symbol;
};

// The rows must stand in the enum's declared order, one for each value, because textOf() uses the
// enum value as the index. A row out of place would give an entry another one's name.
const EntryText kEntries[] = {
    {SidebarEntry::ask, "ask", "Ask Quirn", "sparkles"},
    {SidebarEntry::today, "today", "Today", "sun.max.fill"},
    {SidebarEntry::important, "important", "Important", "person.fill"},
    {SidebarEntry::other, "other", "Other", "newspaper.fill"},
    {SidebarEntry::allInboxes, "allInboxes", "All Inboxes", "tray.2.fill"},
    {SidebarEntry::needsReply, "needsReply", "Needs Reply", "arrowshape.turn.up.left.fill"},
    {SidebarEntry::snoozed, "snoozed", "Snoozed", "clock.fill"},
    {SidebarEntry::scheduled, "scheduled", "Scheduled", "paperplane.fill"},
    {SidebarEntry::starred, "starred", "Starred", "star.fill"},
    {SidebarEntry::waitingOn, "waitingOn", "Waiting On", "hourglass"},
    {SidebarEntry::smartHeader, "smartHeader", "\u201CSmart Views\u201D heading", "textformat"},
    {SidebarEntry::newsletters, "newsletters", "Newsletters", "newspaper.fill"},
    {SidebarEntry::receipts, "receipts", "Receipts", "creditcard.fill"},
    {SidebarEntry::attachments, "attachments", "Attachments", "paperclip"},
    {SidebarEntry::cleanup, "cleanup", "Clean Up", "wand.and.stars"},
    {SidebarEntry::people, "people", "Pinned people", "person.2.fill"},
    {SidebarEntry::mailboxesHeader, "mailboxesHeader", "\u201CMailboxes\u201D heading", "textformat"},
    {SidebarEntry::sent, "sent", "Sent", "paperplane.fill"},
    {SidebarEntry::drafts, "drafts", "Drafts", "doc.fill"},
    {SidebarEntry::archive, "archive", "Archive", "archivebox.fill"},
    {SidebarEntry::spam, "spam", "Spam", "xmark.octagon.fill"},
    {SidebarEntry::trash, "trash", "Trash", "trash.fill"},
    {SidebarEntry::labels, "labels", "Labels", "tag.fill"},
    {SidebarEntry::accounts, "accounts", "Accounts and folders", "person.crop.circle"},
};

const EntryText &textOf(SidebarEntry entry) { return kEntries[int(entry)]; }

}  // namespace

QString toRaw(SidebarEntry entry) { return QString::fromLatin1(textOf(entry).raw); }

std::optional<SidebarEntry> sidebarEntryFromRaw(const QString &raw) {
  for (const EntryText &t : kEntries)
    if (raw == QLatin1String(t.raw)) return t.entry;
  return std::nullopt;
}

const QList<SidebarEntry> &allSidebarEntries() {
  static const QList<SidebarEntry> all = [] {
    QList<SidebarEntry> out;
    for (const EntryText &t : kEntries) out.push_back(t.entry);
    return out;
  }();
  return all;
}

QString sidebarEntryTitle(SidebarEntry entry) { return QString::fromUtf8(textOf(entry).title); }
QString sidebarEntrySymbol(SidebarEntry entry) { return QString::fromLatin1(textOf(entry).symbol); }

// Unknown names and repeats are skipped. For example, the order trash, bogus, trash, ask gives
// Trash, Ask Quirn, then Today, Important and the rest as declared. An empty order gives the
// declared order.
QList<SidebarEntry> SidebarSettings::entries(const QStringList &order) {
  QList<SidebarEntry> out;
  for (const QString &raw : order)
    if (auto e = sidebarEntryFromRaw(raw); e && !out.contains(*e)) out.push_back(*e);
  for (SidebarEntry e : allSidebarEntries())
    if (!out.contains(e)) out.push_back(e);
  return out;
}

QList<SidebarEntry> SidebarSettings::entries(const Prefs &prefs) { return entries(prefs.sidebarOrder()); }

// Names in the hidden list that match no entry have no effect.
QList<SidebarEntry> SidebarSettings::visibleEntries(const QStringList &order, const QStringList &hidden) {
  QList<SidebarEntry> out;
  for (SidebarEntry e : entries(order))
    if (!hidden.contains(toRaw(e))) out.push_back(e);
  return out;
}

QList<SidebarEntry> SidebarSettings::visibleEntries(const Prefs &prefs) {
  return visibleEntries(prefs.sidebarOrder(), prefs.hiddenMailboxes());
}

bool SidebarSettings::isShown(const Prefs &prefs, SidebarEntry entry) {
  return !prefs.hiddenMailboxes().contains(toRaw(entry));
}

// Hiding an entry twice stores its name twice, so showing it has to remove all copies, not just
// one.
void SidebarSettings::setShown(Prefs &prefs, SidebarEntry entry, bool shown) {
  QStringList hidden = prefs.hiddenMailboxes();
  if (shown)
    hidden.removeAll(toRaw(entry));
  else
    hidden.push_back(toRaw(entry));
  prefs.setHiddenMailboxes(hidden);
}

void SidebarSettings::move(Prefs &prefs, const QList<int> &sources, int target) {
  const QList<SidebarEntry> current = entries(prefs);
  // A target equal to the size is allowed and means the end of the list.
  target = std::clamp(target, 0, int(current.size()));
  QSet<int> moving;
  // Offsets outside the list are ignored, and the set drops repeats, so a row moves once at most.
  for (int s : sources)
    if (s >= 0 && s < current.size()) moving.insert(s);
  // A list move: the moved rows, in their order, go before the row that
  // stood at `target`; rows above the target that leave shift it up.
  QList<SidebarEntry> moved, rest;
  // Ends up as the number of staying rows above the target. With A B C D E, sources 1 and 3 and
  // target 4, moved is B D, rest is A C E and insertAt falls from 4 to 2, giving A C B D E.
  int insertAt = target;
  for (int i = 0; i < current.size(); ++i) {
    if (moving.contains(i)) {
      moved.push_back(current[i]);
      if (i < target) --insertAt;
    } else {
      rest.push_back(current[i]);
    }
  }
  for (int i = 0; i < moved.size(); ++i) rest.insert(insertAt + i, moved[i]);
  // The full order is written, so unknown or repeated names in the old setting disappear with the
  // first move.
  QStringList order;
  for (SidebarEntry e : rest) order.push_back(toRaw(e));
  prefs.setSidebarOrder(order);
}

// Empty lists stand for the defaults: declared order with nothing hidden.
void SidebarSettings::reset(Prefs &prefs) {
  prefs.setSidebarOrder({});
  prefs.setHiddenMailboxes({});
}

}  // namespace quirn
