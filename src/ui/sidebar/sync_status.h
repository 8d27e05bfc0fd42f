#pragma once
// The sidebar's status line: accounts whose last pass failed, then one line
// for what is happening now, or when mail was last brought up to date.

#include "model/account.h"
#include "sync/account_sync_state.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace quirn {

class SyncStatusLine {
 public:
  enum class Kind { none, sending, checking, downloading, updated };
  struct Line {
    Kind kind = Kind::none;
    QString text;
    bool operator==(const Line &) const = default;
  };
  struct ErrorLine {
    QString accountID;
    QString text;  // "name: error"
    bool operator==(const ErrorLine &) const = default;
  };

  // Accounts in error, in account order; the name is the nickname when set
  // and not empty, else the address.
  static QList<ErrorLine> errorLines(const QList<Account> &accounts, const QHash<QString, AccountSyncState> &status);
  // The latest end of a good pass among the idle accounts.
  static std::optional<QDateTime> lastSync(const QHash<QString, AccountSyncState> &status);
  // The first rule that holds: sending, a user refresh, a first download
  // (an account syncing while no inbox mail is stored), the last sync time.
  static Line line(int sendingCount, bool refreshing, const QHash<QString, AccountSyncState> &status,
                   bool inboxesEmpty, const QDateTime &now);
  // "Updated just now" under a minute, else "Updated " and the time in the
  // locale's relative form ("5 minutes ago", "yesterday").
  static QString updatedText(const QDateTime &last, const QDateTime &now);
};

}  // namespace quirn
