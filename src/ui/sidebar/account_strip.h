#pragma once
// The account strip's rules: an account's initials and provider mark, the
// unread badge's text, which account button is lit, what choosing one does,
// and "Get New Mail".

#include "model/account.h"
#include "model/mailbox.h"

#include <QColor>
#include <QString>

#include <optional>

namespace quirn {

class AppState;
class MailEngine;

class AccountStrip {
 public:
  // The first letters of the first two pieces (split at spaces, "." and
  // "@") that begin with a letter, of the display name or else the address;
  // empty when no piece does.
  static QString avatarInitials(const Account &account);
  // "99+" from 100 on.
  static QString countBadgeText(qint64 n);
  static QString providerSymbol(ProviderKind provider);
  // Invalid: the desktop's grey.
  static QColor providerColor(ProviderKind provider);
  // The views that belong to no account: choosing an account leaves them.
  static bool isAccountlessView(const Mailbox &mailbox);
  static bool isSelected(const std::optional<QString> &accountID, const std::optional<QString> &filter,
                         const Mailbox &mailbox);
  // Narrows the views to the account (none: all), and from a view of no
  // account goes to the inbox.
  static void choose(AppState &app, bool smartInbox, const std::optional<QString> &accountID);
  // Stops the account's synchronisation and starts it again when enabled.
  static void restartSync(MailEngine &engine, const Account &account);
  // The nickname when set, else the address; " — " and the address.
  static QString tooltip(const Account &account);
};

}  // namespace quirn
