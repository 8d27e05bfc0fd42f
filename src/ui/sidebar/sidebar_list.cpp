/*
 * Builds the sidebar's headings and rows from the inputs it is given, without reading settings or
 * the store itself. It walks the visible entries in order and turns each into no item, one item or
 * a group: the inbox with its tabs, pinned people, labels and folders have code of their own,
 * while the simple rows come from a table. Counts and lists are fetched through the callbacks in
 * the inputs, as an entry needs them. The account in focus, from the filter or because it is the
 * only one, decides both the header and which folders are listed.
 */
#include "ui/sidebar/sidebar_list.h"

#include "protocols/imap_client.h"
#include "ui/theme/color.h"

#include <algorithm>

namespace quirn {

namespace {

// badge chooses the number on the row: none asks for no count, unread counts unread mail only, and
// total counts all the mail in the mailbox.
struct PlainRow {
  SidebarEntry entry;
  const char *title;
  const char *symbol;
  Mailbox mailbox;
  enum Badge { none, unread, total } badge;
};

// The titles and symbols are the sidebar's own and can differ from the editor's: the spam entry is
// "Junk" here and "Spam" there. An entry with neither a row here nor a case in build() would show
// nothing.
const QList<PlainRow> &plainRows() {
  static const QList<PlainRow> rows = {
      {SidebarEntry::today, "Today", "sun.max", Mailbox::brief(), PlainRow::none},
      {SidebarEntry::needsReply, "Needs Reply", "arrowshape.turn.up.left", Mailbox::needsReply(), PlainRow::unread},
      {SidebarEntry::snoozed, "Snoozed", "clock", Mailbox::snoozed(), PlainRow::total},
      {SidebarEntry::scheduled, "Scheduled", "paperplane.circle", Mailbox::scheduled(), PlainRow::total},
      {SidebarEntry::starred, "Starred", "star", Mailbox::flagged(), PlainRow::none},
      {SidebarEntry::waitingOn, "Waiting On", "hourglass", Mailbox::waitingOn(), PlainRow::total},
      {SidebarEntry::newsletters, "Newsletters", "newspaper", Mailbox::newsletters(), PlainRow::none},
      {SidebarEntry::receipts, "Receipts", "creditcard", Mailbox::receipts(), PlainRow::none},
      {SidebarEntry::attachments, "Attachments", "paperclip", Mailbox::attachments(), PlainRow::none},
      {SidebarEntry::cleanup, "Clean Up", "wand.and.stars", Mailbox::cleanup(), PlainRow::none},
      {SidebarEntry::sent, "Sent", "paperplane", Mailbox::role(FolderRole::sent), PlainRow::none},
      {SidebarEntry::drafts, "Drafts", "doc", Mailbox::role(FolderRole::drafts), PlainRow::total},
      {SidebarEntry::archive, "Archive", "archivebox", Mailbox::role(FolderRole::archive), PlainRow::none},
      {SidebarEntry::spam, "Junk", "xmark.bin", Mailbox::role(FolderRole::spam), PlainRow::none},
      {SidebarEntry::trash, "Trash", "trash", Mailbox::role(FolderRole::trash), PlainRow::none},
  };
  return rows;
}

// Zero becomes no count at all, so the row carries no number instead of a 0.
std::optional<qint64> badge(qint64 n) {
  if (n < 1) return std::nullopt;
  return n;
}

SidebarItem headerItem(const QString &title) {
  SidebarItem item;
  item.kind = SidebarItem::Kind::header;
  item.title = title;
  return item;
}

SidebarItem row(const QString &title, const QString &symbol, const Mailbox &mailbox, const Mailbox &current) {
  SidebarItem item;
  item.title = title;
  item.symbol = symbol;
  item.mailbox = mailbox;
  item.selected = mailbox == current;
  return item;
}

// Called for one of two entries, depending on smartInbox, so the inbox stands where that entry
// stands in the user's order. The category tabs follow only with the smart inbox.
void inboxGroup(const SidebarInputs &in, QList<SidebarItem> &out) {
  const Mailbox target = in.smartInbox ? Mailbox::important() : Mailbox::allInboxes();
  SidebarItem inbox = row(QStringLiteral("Inbox"), QStringLiteral("tray"), target, in.current);
  const auto k = in.current.kind();
  // Replaces the plain comparison from row(): the single Inbox row stays selected in any of the
  // three inbox mailboxes, not just the one it opens.
  inbox.selected = k == Mailbox::Kind::important || k == Mailbox::Kind::other || k == Mailbox::Kind::allInboxes;
  inbox.count = badge(in.count(target, true));
  // Drops go to all inboxes even when the row itself opens the important one.
  inbox.dropTarget = Mailbox::allInboxes();
  out.push_back(inbox);
  if (!in.smartInbox) return;
  struct Tab {
    MailTab tab;
    const char *title;
    const char *symbol;
  };
  static const Tab tabs[] = {{MailTab::promotions, "Promotions", "tag"},
                             {MailTab::social, "Social", "person.2"},
                             {MailTab::updates, "Updates", "info.circle"},
                             {MailTab::forums, "Forums", "bubble.left.and.bubble.right"}};
  for (const Tab &t : tabs) {
    const Mailbox m = Mailbox::tab(t.tab);
    const bool current = m == in.current;
    // Counts all mail, not just unread, when no cheaper check is given.
    const bool listed = in.any ? in.any(m) : in.count(m, false) >= 1;
    // An empty tab is left out unless it is the current mailbox, so the selected row does not
    // vanish once its last message is gone.
    if (!listed && !current) continue;
    SidebarItem item = row(QString::fromLatin1(t.title), QString::fromLatin1(t.symbol), m, in.current);
    item.count = badge(in.count(m, true));
    item.indent = 14;
    out.push_back(item);
  }
}

}  // namespace

QString SidebarList::accountName(const Account &account) {
  if (account.nickname && !account.nickname->isEmpty()) return *account.nickname;
  return account.email;
}

// A filter that names no known account counts as no filter. With two accounts the result is then
// none, and with one account it is that one.
std::optional<Account> SidebarList::focusedAccount(const QList<Account> &accounts,
                                                   const std::optional<QString> &filter) {
  if (filter)
    for (const Account &a : accounts)
      if (a.id == *filter) return a;
  if (accounts.size() == 1) return accounts.first();
  return std::nullopt;
}

SidebarHeader SidebarList::header(const QList<Account> &accounts, const std::optional<QString> &filter) {
  SidebarHeader h;
  h.focused = focusedAccount(accounts, filter);
  if (h.focused) {
    const Account &a = *h.focused;
    h.title = !a.displayName.isEmpty() ? a.displayName : accountName(a);
    h.subtitle = a.email;
    return h;
  }
  // A single account is always focused and has returned above, so fewer than 2 means none here:
  // "Quirn" with "0 accounts". Three accounts give "All Inboxes" with "3 accounts".
  h.title = accounts.size() < 2 ? QStringLiteral("Quirn") : QStringLiteral("All Inboxes");
  h.subtitle = QStringLiteral("%1 accounts").arg(accounts.size());
  return h;
}

QString SidebarList::folderTitle(const MailFolder &folder, const Account &account, bool withAccount) {
  // No delimiter given means "/" is assumed; an empty one means a flat name that is not split.
  const QString delimiter = folder.delimiter.value_or(QStringLiteral("/"));
  QString name = folder.path;
  if (!delimiter.isEmpty()) {
    // Skipping empty parts lets a trailing delimiter do no harm: "Work/Clients/" gives "Clients".
    // A path made only of delimiters leaves no pieces and keeps its full text.
    const QStringList pieces = folder.path.split(delimiter, Qt::SkipEmptyParts);
    if (!pieces.isEmpty()) name = pieces.last();
  }
  // Decoded after the split, so a delimiter character that appears only in the decoded text does
  // not cut the name.
  name = IMAPClient::decodeMailboxName(name);
  if (withAccount) name += QStringLiteral(" \u00B7 ") + accountName(account);
  return name;
}

// Depth is the number of delimiters in the path: "a/b" is indented by 14, while "a/b/c/d/e" has 4
// and stops at 3 levels, which is 42.
double SidebarList::folderIndent(const MailFolder &folder) {
  const QString delimiter = folder.delimiter.value_or(QStringLiteral("/"));
  const int depth = delimiter.isEmpty() ? 0 : int(folder.path.count(delimiter));
  return 14.0 * std::min(depth, 3);
}

// The count, pins, labels and folders callbacks are called without a check, so they must be set
// whenever an entry that needs them is visible; calling an empty std::function throws. Only any
// and labelUnread may be left unset.
QList<SidebarItem> SidebarList::build(const SidebarInputs &in) {
  QList<SidebarItem> out;
  const std::optional<Account> focused = focusedAccount(in.accounts, in.accountFilter);
  for (SidebarEntry entry : in.visible) {
    switch (entry) {
      // These three entries can be ordered and hidden like the others but give no item in this
      // list.
      case SidebarEntry::ask:
      case SidebarEntry::other:
      case SidebarEntry::accounts:
        break;
      // Of the important and allInboxes entries only one yields the inbox, so it cannot appear
      // twice. Hiding the one that is in use hides the whole group.
      case SidebarEntry::important:
        if (in.smartInbox) inboxGroup(in, out);
        break;
      case SidebarEntry::allInboxes:
        if (!in.smartInbox) inboxGroup(in, out);
        break;
      case SidebarEntry::smartHeader:
        out.push_back(headerItem(QStringLiteral("Smart Views")));
        break;
      case SidebarEntry::people: {
        const auto pins = in.pins();
        // No pins means no heading either; labels and folders below follow the same rule.
        if (pins.isEmpty()) break;
        out.push_back(headerItem(QStringLiteral("People")));
        for (const auto &[name, address] : pins) {
          const Mailbox m = Mailbox::person(address);
          // A missing or empty name falls back to the address for the title, while the avatar
          // keeps the empty name and gets the address separately.
          SidebarItem item = row(name && !name->isEmpty() ? *name : address, QString(), m, in.current);
          item.rowKind = SidebarItem::RowKind::person;
          item.hasAvatar = true;
          item.avatarName = name.value_or(QString());
          item.avatarEmail = address;
          item.address = address;
          out.push_back(item);
        }
        break;
      }
      case SidebarEntry::labels: {
        const auto labels = in.labels();
        if (labels.isEmpty()) break;
        out.push_back(headerItem(QStringLiteral("Labels")));
        QList<qint64> unread;
        // Asking for all labels in one read spares a separate count for each of them.
        if (in.labelUnread) {
          QStringList names;
          for (const MailLabel &l : labels) names << l.name;
          unread = in.labelUnread(names);
        }
        for (qsizetype i = 0; i < labels.size(); ++i) {
          const MailLabel &l = labels[i];
          const Mailbox m = Mailbox::label(l.name);
          SidebarItem item = row(l.name, QStringLiteral("tag"), m, in.current);
          item.rowKind = SidebarItem::RowKind::label;
          item.tint = Color::fromHex(l.colorHex).value_or(QColor());
          // The answers are matched to the labels by index. Labels beyond the end of a short
          // answer, or all of them when the callback is unset, are counted one by one.
          item.count = badge(i < unread.size() ? unread[i] : in.count(m, true));
          out.push_back(item);
        }
        break;
      }
      case SidebarEntry::mailboxesHeader: {
        // With an account in focus only its folders are listed, and their titles need no account
        // name to tell them apart.
        const QList<Account> listed = focused ? QList<Account>{*focused} : in.accounts;
        const bool withAccount = !focused && in.accounts.size() > 1;
        QList<SidebarItem> rows;
        for (const Account &a : listed) {
          for (const MailFolder &f : in.folders(a.id)) {
            // Folders with a role of their own, such as sent or trash, are not repeated here, and
            // folders marked as not selectable cannot be opened.
            if (f.role != FolderRole::other || f.noSelect) continue;
            const Mailbox m = Mailbox::folder(a.id, f.path);
            SidebarItem item = row(folderTitle(f, a, withAccount), QStringLiteral("folder"), m, in.current);
            item.rowKind = SidebarItem::RowKind::folder;
            item.verbatim = true;
            item.indent = folderIndent(f);
            item.accountID = a.id;
            item.path = f.path;
            rows.push_back(item);
          }
        }
        // Rows are gathered first because the heading is added only when some account has a folder
        // to list.
        if (rows.isEmpty()) break;
        out.push_back(headerItem(QStringLiteral("Folders")));
        out.append(rows);
        break;
      }
      default:
        for (const PlainRow &p : plainRows()) {
          if (p.entry != entry) continue;
          SidebarItem item = row(QString::fromLatin1(p.title), QString::fromLatin1(p.symbol), p.mailbox, in.current);
          // The count is asked for only when the row shows one, which saves a store read for the
          // other rows.
          if (p.badge != PlainRow::none) item.count = badge(in.count(p.mailbox, p.badge == PlainRow::unread));
          item.dropTarget = p.mailbox;
          out.push_back(item);
        }
        break;
    }
  }
  return out;
}

}  // namespace quirn
