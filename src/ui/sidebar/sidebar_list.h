#pragma once
// What the sidebar shows, worked out from plain inputs so that a table can
// check it: one item per heading or row, in the user's order, each row with
// the mailbox it selects and, where it takes drops, the mailbox it drops on.
// Nothing is cached: the sidebar builds the list again on every change.

#include "model/account.h"
#include "model/mail_records.h"
#include "model/mailbox.h"
#include "ui/sidebar/sidebar_entry.h"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace quirn {

struct SidebarItem {
  enum class Kind { header, row };
  enum class RowKind { plain, person, label, folder };
  Kind kind = Kind::row;
  RowKind rowKind = RowKind::plain;
  QString title;
  QString symbol;
  // A person row's avatar in place of the symbol.
  bool hasAvatar = false;
  QString avatarName;
  QString avatarEmail;
  // Invalid: the row's own colour.
  QColor tint;
  bool selected = false;
  std::optional<qint64> count;
  // Shown as it stands (a folder's name), not looked up as a text of ours.
  bool verbatim = false;
  double indent = 0;
  std::optional<Mailbox> mailbox;
  std::optional<Mailbox> dropTarget;
  QString address;  // person
  QString accountID;  // folder
  QString path;       // folder

  bool operator==(const SidebarItem &) const = default;
};

struct SidebarInputs {
  QList<SidebarEntry> visible;
  bool smartInbox = true;
  Mailbox current;
  std::optional<QString> accountFilter;
  QList<Account> accounts;
  // (mailbox, unread only) -> count, with the account filter applied.
  std::function<qint64(const Mailbox &, bool)> count;
  // Whether the mailbox lists anything at all, with the filter applied; far
  // cheaper than a count on a large store. Unset: a count above zero.
  std::function<bool(const Mailbox &)> any;
  std::function<QList<QPair<std::optional<QString>, QString>>()> pins;
  std::function<QList<MailLabel>()> labels;
  // The unread counts of these labels, in their order, in one read; unset:
  // a count per label.
  std::function<QList<qint64>(const QStringList &names)> labelUnread;
  std::function<QList<MailFolder>(const QString &accountID)> folders;
};

struct SidebarHeader {
  // None: the mark and the accounts line.
  std::optional<Account> focused;
  QString title;
  QString subtitle;
};

class SidebarList {
 public:
  static QList<SidebarItem> build(const SidebarInputs &in);
  // The filtered account when the store knows it, else the only account.
  static std::optional<Account> focusedAccount(const QList<Account> &accounts,
                                               const std::optional<QString> &filter);
  static SidebarHeader header(const QList<Account> &accounts, const std::optional<QString> &filter);
  // A folder's display name: the path's last piece, decoded from modified
  // UTF-7; with more than one account and none focused, " · " and the
  // account's name.
  static QString folderTitle(const MailFolder &folder, const Account &account, bool withAccount);
  // 14 points a level, at most three levels.
  static double folderIndent(const MailFolder &folder);
  static QString accountName(const Account &account);
};

}  // namespace quirn
