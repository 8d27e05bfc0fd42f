/*
 * Works out the sidebar's status texts from account sync states, with no state of its own. The
 * caller passes in the current time and whether the inboxes are empty, so line can pick the first
 * rule that applies and leave the wording of times to updatedText.
 */
#include "ui/sidebar/sync_status.h"

#include <QLocale>

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace quirn {

QList<SyncStatusLine::ErrorLine> SyncStatusLine::errorLines(const QList<Account> &accounts,
                                                             const QHash<QString, AccountSyncState> &status) {
  QList<ErrorLine> out;
  // Walks the accounts rather than the hash, which has no fixed order. States of accounts not in
  // the list are left out.
  for (const Account &a : accounts) {
    const auto it = status.constFind(a.id);
    if (it == status.constEnd() || it->kind != AccountSyncState::Kind::error) continue;
    const QString name = a.nickname && !a.nickname->isEmpty() ? *a.nickname : a.email;
    out.push_back({a.id, name + QStringLiteral(": ") + it->error});
  }
  return out;
}

std::optional<QDateTime> SyncStatusLine::lastSync(const QHash<QString, AccountSyncState> &status) {
  std::optional<QDateTime> latest;
  // An account that is syncing or in error does not count, even if it once succeeded.
  for (const AccountSyncState &s : status)
    if (s.kind == AccountSyncState::Kind::idle && s.lastSuccess.isValid() && (!latest || s.lastSuccess > *latest))
      latest = s.lastSuccess;
  return latest;
}

SyncStatusLine::Line SyncStatusLine::line(int sendingCount, bool refreshing,
                                          const QHash<QString, AccountSyncState> &status, bool inboxesEmpty,
                                          const QDateTime &now) {
  if (sendingCount >= 1) return {Kind::sending, QStringLiteral("Sending\u2026")};
  if (refreshing) return {Kind::checking, QStringLiteral("Checking for new mail\u2026")};
  bool syncing = false;
  for (const AccountSyncState &s : status) syncing = syncing || s.kind == AccountSyncState::Kind::syncing;
  // With mail already stored, a sync is not announced. If no idle account has a sync time either,
  // the line stays empty.
  if (syncing && inboxesEmpty) return {Kind::downloading, QStringLiteral("Downloading your mail\u2026")};
  if (auto last = lastSync(status)) return {Kind::updated, updatedText(*last, now)};
  return {};
}

QString SyncStatusLine::updatedText(const QDateTime &last, const QDateTime &now) {
  const qint64 elapsed = last.secsTo(now);
  // Also covers a last sync later than now, where the difference is negative.
  if (elapsed < 60) return QStringLiteral("Updated just now");
  // The largest unit that is at least one whole step, as a relative phrase
  // ("5 minutes ago"; "yesterday" where the language names it).
  struct Step {
    qint64 seconds;
    URelativeDateTimeUnit unit;
  };
  // Must run from largest to smallest, as the first match wins. Months are 30 days and years 365,
  // so 362 days gives "12 months ago".
  static const Step steps[] = {{365 * 86400, UDAT_REL_UNIT_YEAR}, {30 * 86400, UDAT_REL_UNIT_MONTH},
                               {7 * 86400, UDAT_REL_UNIT_WEEK},   {86400, UDAT_REL_UNIT_DAY},
                               {3600, UDAT_REL_UNIT_HOUR},        {60, UDAT_REL_UNIT_MINUTE}};
  Step chosen = steps[5];
  for (const Step &s : steps)
    if (elapsed >= s.seconds) {
      chosen = s;
      break;
    }
  // Whole units, rounded down, and negative for the past: 8000 seconds picks the hour step, 8000 /
  // 3600 = 2, so -2 is formatted as "2 hours ago".
  const double amount = -double(elapsed / chosen.seconds);
  UErrorCode err = U_ZERO_ERROR;
  const icu::Locale locale(QLocale().name().toLatin1().constData());
  icu::RelativeDateTimeFormatter formatter(locale, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, err);
  icu::UnicodeString out;
  if (U_SUCCESS(err)) formatter.format(amount, chosen.unit, out, err);
  // If ICU has no formatter for the locale or fails to format, plain minutes are shown: 8000
  // seconds gives 133.
  if (U_FAILURE(err)) return QStringLiteral("Updated %1 min ago").arg(elapsed / 60);
  // Both sides use UTF-16. The length is passed because the ICU buffer need not end in a null.
  return QStringLiteral("Updated ") +
         QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

}  // namespace quirn
