#pragma once
// The decisions of the main window and the message list, apart from any
// view: titles, counts, day sections, row texts, selection by click, and
// which panes the window shows.

#include "model/invitation.h"
#include "model/mail_records.h"
#include "model/mailbox.h"

#include <QDateTime>
#include <QLocale>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace quirn::ListLogic {

// The header title of a mailbox; `pinName` resolves a person to the name of
// their pin (empty: none).
QString title(const Mailbox &mailbox, const QString &pinName = {});
// "N conversations, M unread" and the needs-reply forms.
QString headerCounts(const Mailbox &mailbox, qint64 count, qint64 unread);
// The day section a date falls in, seen at `now` (local time).
QString dayTitle(const QDateTime &date, const QDateTime &now);
struct DayGroup {
  QString title;
  QList<int> rows;  // positions in the list
};
QList<DayGroup> dayGroups(const QList<MailMessage> &rows, const QDateTime &now);
// "Good morning, Ada" by the hour of the day.
QString greetingText(int hour, const QString &firstName);
QString firstNameOf(const QString &displayName);

bool isUnread(const MailMessage &m);
// The name line of a row: wide rows name the recipient only for sent mail
// and add no "+n".
QString correspondent(const MailMessage &m, bool wide);
// The address whose avatar a row shows.
Address avatarAddress(const MailMessage &m);
QString subjectText(const MailMessage &m);
QString snippetText(const MailMessage &m);

// Selection by click. Modifiers: command (Ctrl on Linux) toggles; shift
// selects the range from the anchor when both are in the list.
struct Click {
  QSet<QString> selection;
  std::optional<QString> anchor;
};
enum class Modifier { none, command, shift };
Click click(const QSet<QString> &selection, const std::optional<QString> &anchor, const QString &id,
            const QStringList &rowIDs, Modifier modifier);

// What the main pane shows.
enum class Pane { list, listAndReader, conversation, dashboard };
struct PaneChoice {
  Pane pane = Pane::list;
  bool wideRows = false;
  bool greeting = false;
  double listWidth = 0;    // fixed width for panels, else 0 (the rest)
  double readerWidth = 0;  // width of the reader beside the list, else 0
};
// layout: "panels", "wide" or "today"; `paneWidth` is the main pane's width.
PaneChoice choosePane(const Mailbox &mailbox, const QString &layout, double paneWidth, bool hasCurrentMessage);
// The reader beside a wide list: min(W − 460, 0.45 W), at least 340.
double readerWidth(double paneWidth);
inline constexpr double kWideBreakpoint = 820;
inline constexpr double kPanelsListWidth = 372;

// What the reader shows: "scheduled", "thread", "multi" or "home".
QString readerKind(const Mailbox &mailbox, bool hasCurrentMessage, int selectionCount);
// The dashboard a mailbox shows in place of list and reader, or "".
QString dashboardTitle(const Mailbox &mailbox);

// The pile of blank cards of the multi-selection panel: one per selected
// row up to three, each turned (degrees, clockwise) and lifted (points).
struct FanCard {
  double rotation = 0;
  double lift = 0;
};
QList<FanCard> fanCards(qsizetype rows);
// "5 conversations selected": the same wording for every number.
QString selectionCountText(qsizetype rows);

// A scheduled-view row: "failed" marks a failed item, any other status waits.
bool outboxFailed(const OutboxItem &item);
// "Failed", or the send time with an abbreviated date and a short time.
QString outboxStateText(const OutboxItem &item, const QLocale &locale = QLocale());

// The folders the move picker offers, from the folders of the targets'
// accounts: no no-select folder, no folder whose path is that of a target
// (by path alone, in every account), and with a query only those whose
// decoded path holds it, in any case.
QList<MailFolder> moveFolders(const QList<MailFolder> &folders, const QList<MailMessage> &targets,
                              const QString &query);

// Whether a label counts as on the targets: each conversation (its messages
// in its folder) carries it on every message. An empty conversation does not
// count against it, and with none it counts as on.
bool labelPresent(const QList<QList<MailMessage>> &conversations, const QString &name);
// The label picker's extra rows: the paths (as stored) of the user folders
// of Gmail accounts that no stored label names already.
QStringList gmailLabelPaths(const QList<MailFolder> &gmailFolders, const QList<MailLabel> &labels);
// The row menu's items that depend on the rows it acts on (in list order);
// the items naming a sender name the first row's.
struct RowMenuItems {
  QString readTitle;   // "Mark as Read" while any row is unread
  bool star = true;    // the star item stars; false: it unstars
  QString starTitle;
  bool unsnooze = false;
  bool categories = false;  // Important and Other in place of Move to Inbox
  bool hasFirst = false;
  QString pinTitle;
  QString ruleTitle;
  QString blockTitle;
  bool unsubscribe = false;
};
RowMenuItems rowMenuItems(const QList<MailMessage> &rows, const QDateTime &now);

// The inbox filter: shown for the inbox views while the smart inbox is on;
// its title, the mailbox its badge counts (none for all inboxes), the
// badge's text ("" for none, then "+N" up to "+99") and an item's text.
bool inboxFilterApplies(const Mailbox &mailbox, bool smartInbox);
QString inboxFilterTitle(const Mailbox &mailbox);
std::optional<Mailbox> inboxFilterBadgeMailbox(const Mailbox &mailbox);
QString inboxFilterBadgeText(qint64 count);
QString inboxFilterItemText(const QString &title, qint64 count);
struct InboxFilterItem {
  QString title;
  Mailbox mailbox;
};
// The menu's items in order; a divider follows "Other" and "Forums".
QList<InboxFilterItem> inboxFilterItems();

// What an empty list shows: an invitation to add an account, the note that
// mail is being fetched, or the mailbox's own empty state (with the mascot
// or the mailbox's symbol).
struct EmptyState {
  enum class Kind { noAccount, fetching, mailbox };
  Kind kind = Kind::mailbox;
  QString title;
  QString explanation;
  bool mascot = false;
};
EmptyState emptyState(const Mailbox &mailbox, bool hasAccounts, bool fetching);

// A meeting card at `now`: live from 600 s before its start until its end
// (a missing start is now, a missing end half an hour after the start), and
// its time text ("All day", "Now · until 10:30", else the start time).
struct MeetingTimes {
  bool live = false;
  bool ended = false;  // its end lies before `now`
  QString timeText;
};
MeetingTimes meetingTimes(const Invitation &event, const QDateTime &now, const QLocale &locale = QLocale());
// The greeting's strip: the invitations that start today (local calendar).
bool startsToday(const Invitation &event, const QDateTime &now);
// The greeting's name of the mailbox: "Inbox" for the inboxes.
QString greetingMailboxTitle(const Mailbox &mailbox);

// A rule for the sender of a message: matches the address, named after the
// sender, with no action yet.
MailRule ruleForSender(const MailMessage &m);

}  // namespace quirn::ListLogic
