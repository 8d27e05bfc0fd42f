/*
 * Turns mail records, mailboxes and counts into the texts and choices that the list, its header,
 * its menus and its pickers show. The functions are free and keep no state: the time comes in as
 * `now` and the selection as arguments, so callers store the results themselves. Wording is fixed
 * English, while dates and times follow a QLocale. Some results must stay in step with their
 * callers, above all the order of inboxFilterItems(), whose positions the toolbar model uses as
 * item numbers.
 */
#include "ui/list/list_logic.h"

#include "protocols/imap_client.h"
#include "protocols/text_utils.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace quirn::ListLogic {

QString title(const Mailbox &m, const QString &pinName) {
  using K = Mailbox::Kind;
  switch (m.kind()) {
    case K::role:
      if (m.folderRole() == FolderRole::spam) return QStringLiteral("Junk");
      break;
    case K::folder: {
      // Splitting comes before decoding, so a slash that decoding yields stays part of the name.
      // Empty parts are dropped: "Work/Reports/" gives "Reports", and a path of slashes alone
      // falls back to the whole path.
      const QStringList parts = m.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
      return IMAPClient::decodeMailboxName(parts.isEmpty() ? m.path() : parts.last());
    }
    case K::accountInbox:
    case K::tab:
    case K::allInboxes:
    case K::important:
    case K::other: return QStringLiteral("Inbox");
    case K::person: return pinName.isEmpty() ? m.text() : pinName;
    default: break;
  }
  return m.title();
}

QString headerCounts(const Mailbox &m, qint64 count, qint64 unread) {
  if (m.kind() == Mailbox::Kind::needsReply)
    return count > 0 ? QString::number(count) + QStringLiteral(" waiting on your answer")
                     : QStringLiteral("Nothing waiting on you");
  QString out;
  if (count == 1)
    out = QStringLiteral("1 conversation");
  else if (count > 1)
    out = QString::number(count) + QStringLiteral(" conversations");
  // No conversations means an empty text, whatever `unread` says. Otherwise 3 and 1 give "3
  // conversations, 1 unread", and the unread part is left out at 0.
  if (count == 0) return out;
  if (unread >= 1) out += QStringLiteral(", ") + QString::number(unread) + QStringLiteral(" unread");
  return out;
}

QString dayTitle(const QDateTime &date, const QDateTime &now) {
  const QDate day = date.toLocalTime().date(), today = now.toLocalTime().date();
  const QLocale locale;
  if (day == today) return QStringLiteral("Today");
  if (day == today.addDays(-1)) return QStringLiteral("Yesterday");
  // Today and Yesterday go by calendar day, but this limit goes by elapsed time in whole days.
  // Seen on a Wednesday at 09:00, mail from the Wednesday before at 10:00 is 6 days old and reads
  // "Wednesday"; mail from 08:00 that day is 7 days old and gets its date.
  if (date.secsTo(now) / 86400 < 7) return locale.dayName(day.dayOfWeek(), QLocale::LongFormat);
  if (day.year() == today.year()) return locale.toString(day, QStringLiteral("d MMMM"));
  return locale.toString(day, QStringLiteral("MMMM yyyy"));
}

// Compares each row's title only with the last group's, so the rows must come sorted by date.
// Unsorted rows would open a second group with the same title.
QList<DayGroup> dayGroups(const QList<MailMessage> &rows, const QDateTime &now) {
  QList<DayGroup> out;
  for (int i = 0; i < rows.size(); ++i) {
    const QString t = dayTitle(rows[i].date, now);
    if (out.isEmpty() || out.last().title != t) out.append(DayGroup{t, {}});
    out.last().rows << i;
  }
  return out;
}

QString greetingText(int hour, const QString &firstName) {
  // Hours 5 to 11 are morning and 12 to 16 afternoon; all others, the small hours 0 to 4 included,
  // are evening.
  QString g = hour >= 5 && hour <= 11    ? QStringLiteral("Good morning")
              : hour >= 12 && hour <= 16 ? QStringLiteral("Good afternoon")
                                         : QStringLiteral("Good evening");
  if (!firstName.isEmpty()) g += QStringLiteral(", ") + firstName;
  return g;
}

QString firstNameOf(const QString &displayName) {
  const QStringList parts = displayName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  return parts.isEmpty() ? QString() : parts.first();
}

// A row stands for a conversation, so unread messages elsewhere in the thread count even when this
// message has been seen.
bool isUnread(const MailMessage &m) { return m.threadUnread > 0 || !m.seen; }

static QString nameOrEmail(const Address &a) { return a.name && !a.name->isEmpty() ? *a.name : a.email; }

QString correspondent(const MailMessage &m, bool wide) {
  // Narrow rows treat drafts like sent mail and name the recipient; wide rows name a draft's
  // sender.
  const bool toForm = wide ? m.folderRole == FolderRole::sent
                           : (m.folderRole == FolderRole::sent || m.folderRole == FolderRole::drafts);
  if (!toForm) return nameOrEmail(m.from);
  QString out = QStringLiteral("To ") + (m.to.isEmpty() ? QStringLiteral("—") : nameOrEmail(m.to.first()));
  // The first recipient is already named, so three recipients read "To Ada +2".
  if (!wide && m.to.size() >= 2) out += QStringLiteral(" +") + QString::number(m.to.size() - 1);
  return out;
}

Address avatarAddress(const MailMessage &m) {
  // Unlike the name line of narrow rows, a draft keeps its sender's avatar, and so does sent mail
  // without a recipient.
  if (m.folderRole == FolderRole::sent && !m.to.isEmpty()) return m.to.first();
  return m.from;
}

QString subjectText(const MailMessage &m) { return m.subject.isEmpty() ? QStringLiteral("(No subject)") : m.subject; }

QString snippetText(const MailMessage &m) {
  QString s = m.snippet;
  if (looksLikeHTML(s)) s = htmlToPlainText(s);
  // Whitespace is collapsed last, so that line breaks left by the HTML conversion are folded too.
  return collapseWhitespace(s);
}

// Works on copies and returns the new selection with its anchor; the caller has to store both,
// since the next shift click needs the anchor.
Click click(const QSet<QString> &selection, const std::optional<QString> &anchor, const QString &id,
            const QStringList &rowIDs, Modifier modifier) {
  Click out{selection, anchor};
  if (modifier == Modifier::command) {
    if (out.selection.contains(id))
      out.selection.remove(id);
    else
      out.selection.insert(id);
    // The anchor moves to the clicked row even when the click deselected it.
    out.anchor = id;
    return out;
  }
  if (modifier == Modifier::shift && anchor) {
    const qsizetype a = rowIDs.indexOf(*anchor), b = rowIDs.indexOf(id);
    if (a >= 0 && b >= 0) {
      // The range replaces the selection and the anchor stays put, so a further shift click
      // measures from the same row. With rows A B C D and anchor B, shift on D selects B, C, D,
      // and shift on A then selects A, B. If the anchor or the clicked row is not in the list, the
      // click counts as a plain one.
      out.selection.clear();
      for (qsizetype i = std::min(a, b); i <= std::max(a, b); ++i) out.selection.insert(rowIDs[i]);
      return out;
    }
  }
  out.selection = {id};
  out.anchor = id;
  return out;
}

// A width of 1000 gives min(540, 450) = 450, and 820 gives min(360, 369) = 360. The minimum of 340
// acts only below 800, which choosePane() never passes because it asks for this width from
// kWideBreakpoint up.
double readerWidth(double w) { return std::max(340.0, std::min(w - 460.0, 0.45 * w)); }

QString dashboardTitle(const Mailbox &m) {
  switch (m.kind()) {
    case Mailbox::Kind::attachments: return QStringLiteral("Attachments");
    case Mailbox::Kind::cleanup: return QStringLiteral("Clean Up");
    case Mailbox::Kind::brief: return QStringLiteral("Daily Brief");
    case Mailbox::Kind::calendar: return QStringLiteral("Calendar");
    default: return {};
  }
}

// The dashboard test comes first, so those mailboxes ignore the layout and the current message.
// Widths left at 0 tell the view that no fixed size applies.
PaneChoice choosePane(const Mailbox &mailbox, const QString &layout, double w, bool current) {
  PaneChoice c;
  if (!dashboardTitle(mailbox).isEmpty()) {
    c.pane = Pane::dashboard;
    return c;
  }
  if (layout == QLatin1String("wide")) {
    c.wideRows = true;
    // Below the breakpoint list and reader take turns: the conversation fills the pane while there
    // is a current message, and the list returns without one.
    if (w < kWideBreakpoint) {
      c.pane = current ? Pane::conversation : Pane::list;
    } else {
      c.pane = Pane::listAndReader;
      c.readerWidth = readerWidth(w);
    }
    return c;
  }
  if (layout == QLatin1String("today")) {
    c.wideRows = true;
    c.greeting = true;
    c.pane = current ? Pane::conversation : Pane::list;
    return c;
  }
  // Any layout string other than "wide" and "today" ends here, so an unknown value behaves like
  // "panels".
  c.pane = Pane::listAndReader;
  c.listWidth = kPanelsListWidth;
  return c;
}

// The order decides: the scheduled view wins over a current message, and a current message over a
// multiple selection. One selected row without a current message still gives "home".
QString readerKind(const Mailbox &mailbox, bool current, int selectionCount) {
  if (mailbox.kind() == Mailbox::Kind::scheduled) return QStringLiteral("scheduled");
  if (current) return QStringLiteral("thread");
  if (selectionCount >= 2) return QStringLiteral("multi");
  return QStringLiteral("home");
}

QList<FanCard> fanCards(qsizetype rows) {
  QList<FanCard> out;
  // Five rows give three cards with rotations -4, 0, 4 and lifts 0, 6, 12. A single card is turned
  // by -4, and zero rows give none.
  for (int i = 0; i < std::min<qsizetype>(rows, 3); ++i) out << FanCard{4.0 * i - 4.0, 6.0 * i};
  return out;
}

QString selectionCountText(qsizetype rows) {
  return QString::number(rows) + QStringLiteral(" conversations selected");
}

bool outboxFailed(const OutboxItem &item) { return item.status == QLatin1String("failed"); }

QString outboxStateText(const OutboxItem &item, const QLocale &locale) {
  if (outboxFailed(item)) return QStringLiteral("Failed");
  // The locale's long date with the month abbreviated and no weekday
  // ("Dec 31, 2026", "31. Dez. 2026").
  QString format = locale.dateFormat(QLocale::LongFormat);
  format.replace(QLatin1String("MMMM"), QLatin1String("MMM"));
  // Removes the weekday with the comma or full stop and the spaces after it: "dddd, MMM d, yyyy"
  // becomes "MMM d, yyyy". A day number written "d" or "dd" is too short to match. Where the
  // weekday stands last, the space before it is left over, hence the trimmed() below.
  format.remove(QRegularExpression(QStringLiteral("d{4}[,.]?\\s*")));
  const QDateTime at = item.sendAt.toLocalTime();
  QString time = locale.timeFormat(QLocale::ShortFormat);
  time.remove(QRegularExpression(QStringLiteral("[:.]ss")));
  return locale.toString(at.date(), format.trimmed()) + QStringLiteral(" ") + locale.toString(at.time(), time);
}

QList<MailFolder> moveFolders(const QList<MailFolder> &folders, const QList<MailMessage> &targets,
                              const QString &query) {
  QSet<QString> targetPaths;
  for (const MailMessage &m : targets) targetPaths.insert(m.folder);
  QList<MailFolder> out;
  for (const MailFolder &f : folders) {
    if (f.noSelect || targetPaths.contains(f.path)) continue;
    // The whole decoded path is searched, parents included, so "work" also finds "Work/Reports".
    if (!query.isEmpty() && !IMAPClient::decodeMailboxName(f.path).contains(query, Qt::CaseInsensitive)) continue;
    out << f;
  }
  return out;
}

// One message without the label, in any conversation, is enough for false.
bool labelPresent(const QList<QList<MailMessage>> &conversations, const QString &name) {
  for (const QList<MailMessage> &c : conversations)
    for (const MailMessage &m : c)
      if (!m.labels.contains(name)) return false;
  return true;
}

QStringList gmailLabelPaths(const QList<MailFolder> &gmailFolders, const QList<MailLabel> &labels) {
  QSet<QString> stored;
  for (const MailLabel &l : labels) stored.insert(l.name);
  QStringList out;
  // Only folders with the role `other` count, which keeps the inbox, sent mail and the like out.
  // The check against `out` drops a path that two accounts share; the first one's position stays.
  for (const MailFolder &f : gmailFolders)
    if (f.role == FolderRole::other && !stored.contains(f.path) && !out.contains(f.path)) out << f.path;
  return out;
}

// The texts and flags above the early return hold for no rows as well: "Mark as Unread" and
// "Star", with `hasFirst` false to tell that the sender items have no name.
RowMenuItems rowMenuItems(const QList<MailMessage> &rows, const QDateTime &now) {
  RowMenuItems out;
  const bool anyUnread = std::any_of(rows.begin(), rows.end(), [](const MailMessage &m) { return isUnread(m); });
  out.readTitle = anyUnread ? QStringLiteral("Mark as Read") : QStringLiteral("Mark as Unread");
  // A single starred row turns the item into "Unstar" for all, the same rule as in
  // MailCommands::star().
  out.star = std::none_of(rows.begin(), rows.end(), [](const MailMessage &m) { return m.flagged; });
  out.starTitle = out.star ? QStringLiteral("Star") : QStringLiteral("Unstar");
  // A snooze time that has passed no longer counts as snoozed.
  out.unsnooze = std::any_of(rows.begin(), rows.end(),
                             [&](const MailMessage &m) { return m.snoozeUntil && *m.snoozeUntil > now; });
  if (rows.isEmpty()) return out;
  const MailMessage &first = rows.first();
  out.hasFirst = true;
  out.categories = first.folderRole == FolderRole::inbox;
  const QString name = shortName(first.from.name, first.from.email);
  out.pinTitle = QStringLiteral("Pin ") + name + QStringLiteral(" to Top");
  out.ruleTitle = QStringLiteral("Create Rule for ") + name + QStringLiteral("\u2026");
  out.blockTitle = QStringLiteral("Block ") + name;
  out.unsubscribe = first.listUnsubscribe.has_value();
  return out;
}

bool inboxFilterApplies(const Mailbox &mailbox, bool smartInbox) {
  using K = Mailbox::Kind;
  const K k = mailbox.kind();
  // A single account's inbox is left out, although title() calls it "Inbox" as well.
  return smartInbox && (k == K::tab || k == K::allInboxes || k == K::important || k == K::other);
}

QString inboxFilterTitle(const Mailbox &mailbox) {
  switch (mailbox.kind()) {
    case Mailbox::Kind::tab:
      switch (mailbox.mailTab()) {
        case MailTab::promotions: return QStringLiteral("Promotions");
        case MailTab::social: return QStringLiteral("Social");
        case MailTab::updates: return QStringLiteral("Updates");
        case MailTab::forums: return QStringLiteral("Forums");
        case MailTab::none: return QStringLiteral("Primary");
      }
      break;
    case Mailbox::Kind::allInboxes: return QStringLiteral("All");
    case Mailbox::Kind::other: return QStringLiteral("Other");
    default: break;
  }
  // Reached by the important mailbox and by each kind without a case of its own.
  return QStringLiteral("Important");
}

std::optional<Mailbox> inboxFilterBadgeMailbox(const Mailbox &mailbox) {
  if (mailbox.kind() == Mailbox::Kind::allInboxes) return std::nullopt;
  // The badge counts the mailbox not on screen: Other shows the count of Important, and Important
  // and the tabs show that of Other.
  return mailbox.kind() == Mailbox::Kind::other ? Mailbox::important() : Mailbox::other();
}

QString inboxFilterBadgeText(qint64 count) {
  if (count < 1) return {};
  // 99 and 100 both read "+99", so the badge never grows past two digits. The menu items below
  // show the full number.
  if (count >= 100) return QStringLiteral("+99");
  return QStringLiteral("+%1").arg(count);
}

QString inboxFilterItemText(const QString &title, qint64 count) {
  return count >= 1 ? title + QStringLiteral("  ") + QString::number(count) : title;
}

QList<InboxFilterItem> inboxFilterItems() {
  // Positions matter: ListToolbarModel::filterItems() puts its dividers after 1 and 5, and
  // chooseFilter() takes a position in this list. Reordering or inserting an item means changing
  // the divider positions too.
  return {{QStringLiteral("Important"), Mailbox::important()},
          {QStringLiteral("Other"), Mailbox::other()},
          {QStringLiteral("Promotions"), Mailbox::tab(MailTab::promotions)},
          {QStringLiteral("Social"), Mailbox::tab(MailTab::social)},
          {QStringLiteral("Updates"), Mailbox::tab(MailTab::updates)},
          {QStringLiteral("Forums"), Mailbox::tab(MailTab::forums)},
          {QStringLiteral("All Mail in Inbox"), Mailbox::allInboxes()}};
}

EmptyState emptyState(const Mailbox &mailbox, bool hasAccounts, bool fetching) {
  using K = Mailbox::Kind;
  // A missing account goes before fetching, and fetching before the mailbox's own text, so "Inbox
  // zero" cannot appear while mail is still on its way.
  if (!hasAccounts) return {EmptyState::Kind::noAccount, QStringLiteral("Add your first account"), {}, false};
  if (fetching) return {EmptyState::Kind::fetching, QStringLiteral("Quirn is fetching your mail\u2026"), {}, true};
  switch (mailbox.kind()) {
    case K::allInboxes:
    case K::accountInbox: return {EmptyState::Kind::mailbox, QStringLiteral("Inbox zero"), {}, true};
    case K::important:
      return {EmptyState::Kind::mailbox, QStringLiteral("Inbox zero"),
              QStringLiteral("New mail from people lands here. Newsletters and notifications go to Other."), true};
    case K::needsReply:
      return {EmptyState::Kind::mailbox, QStringLiteral("No one is waiting on you"),
              QStringLiteral("Mail from people you haven't answered shows up here."), false};
    case K::snoozed:
      return {EmptyState::Kind::mailbox, QStringLiteral("Nothing snoozed"),
              QStringLiteral("Snooze a conversation to hide it until you're ready."), false};
    case K::flagged: return {EmptyState::Kind::mailbox, QStringLiteral("No starred mail"), {}, false};
    default: break;
  }
  return {EmptyState::Kind::mailbox, QStringLiteral("Nothing here"), {}, false};
}

MeetingTimes meetingTimes(const Invitation &event, const QDateTime &now, const QLocale &locale) {
  const QDateTime start = event.start.value_or(now);
  // An end without a start is taken as it is; with neither, the meeting runs from now for 1800 s.
  const QDateTime end = event.start ? event.endOrAssumed() : event.end.value_or(start.addSecs(1800));
  MeetingTimes out;
  // For 10:00 to 10:30, the card is live from 09:50 but shows "10:00" until the start, then "Now ·
  // until 10:30". At exactly 10:30 it is neither live nor ended, as both comparisons are strict.
  out.live = start <= now.addSecs(600) && end > now;
  out.ended = end < now;
  if (event.allDay)
    out.timeText = QStringLiteral("All day");
  else if (start <= now && end > now)
    out.timeText = QStringLiteral("Now \u00B7 until ") + locale.toString(end.toLocalTime().time(), QLocale::ShortFormat);
  else
    out.timeText = locale.toString(start.toLocalTime().time(), QLocale::ShortFormat);
  return out;
}

bool startsToday(const Invitation &event, const QDateTime &now) {
  return event.start && event.start->toLocalTime().date() == now.toLocalTime().date();
}

QString greetingMailboxTitle(const Mailbox &mailbox) {
  const QString t = mailbox.title();
  // All inboxes are recognised by their title text, so a change of that wording in Mailbox must be
  // made here too.
  if (t == QLatin1String("All Inboxes") || mailbox.kind() == Mailbox::Kind::important ||
      mailbox.kind() == Mailbox::Kind::other)
    return QStringLiteral("Inbox");
  return t;
}

MailRule ruleForSender(const MailMessage &m) {
  MailRule r;
  // A fresh id each time, so two rules made for the same sender stay distinct.
  r.id = QUuid::createUuid();
  r.name = m.from.name && !m.from.name->isEmpty() ? *m.from.name : m.from.email;
  r.field = MailRule::Field::from;
  r.contains = m.from.email;
  r.enabled = true;
  return r;
}

}  // namespace quirn::ListLogic
