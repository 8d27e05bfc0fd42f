// Read, star, labels and snooze: written to the store at once, mirrored on the
// server behind.
#include "engine/account_sync_handle.h"
#include "engine/future_util.h"
#include "engine/mail_engine.h"
#include "engine/pending_moves.h"
#include "model/label_name.h"
#include "store/mail_store.h"

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quirn {

namespace {

const QString kSeen = QStringLiteral("\\Seen");
const QString kFlagged = QStringLiteral("\\Flagged");
// The upper end of the last wake pass, so a woken message is woken once even
// when its time falls inside two passes' windows, and mail whose snooze ended
// while the program was closed still returns at the next start.
const QString kSnoozeWakeKey = QStringLiteral("snoozeWakeThrough");

}  // namespace

void MailEngine::writeSeen(const QList<MailMessage> &messages, bool seen) {
  store().setSeenOfIDs(idsOf(messages), seen);
}

void MailEngine::writeFlagged(const QList<MailMessage> &messages, bool flagged) {
  store().setFlaggedOfIDs(idsOf(messages), flagged);
}

bool MailEngine::setSeenRecording(const QList<MailMessage> &messages, bool seen, bool undoable) {
  return setSeenOfRows(expand(messages), seen, undoable);
}

bool MailEngine::setSeenOfRows(const QList<MailMessage> &rows, bool seen, bool undoable) {
  QList<MailMessage> kept;
  for (const MailMessage &m : rows)
    if (m.seen != seen) kept << m;
  if (kept.isEmpty()) return false;
  writeSeen(kept, seen);
  scheduleChange();
  onServer(kept, kSeen, seen);
  if (!undoable) return false;
  pushUndo(
      seen ? QStringLiteral("Mark as Read") : QStringLiteral("Mark as Unread"),
      [this, kept, seen] { markSeenOnServer(kept, !seen); }, [this, kept, seen] { markSeenOnServer(kept, seen); });
  return true;
}

void MailEngine::setSeen(const QList<MailMessage> &messages, bool seen, bool undoable) {
  setSeenRecording(messages, seen, undoable);
}

void MailEngine::markSeenOnServer(const QList<MailMessage> &messages, bool seen) {
  writeSeen(messages, seen);
  scheduleChange();
  onServer(messages, kSeen, seen);
}

void MailEngine::toggleRead(const QList<MailMessage> &messages) {
  const bool anyUnread =
      std::any_of(messages.begin(), messages.end(), [](const MailMessage &m) { return m.threadUnread > 0 || !m.seen; });
  setSeen(messages, anyUnread, true);
}

void MailEngine::markRead(const Mailbox &mailbox) {
  QList<MailMessage> kept;
  for (const MailMessage &m : messages(mailbox, std::nullopt, 2000))
    if (m.threadUnread > 0 || !m.seen) kept << m;
  const bool recorded = setSeenRecording(kept, true, true);
  showToast(QStringLiteral("Marked %1 as read").arg(kept.size()), QStringLiteral("envelope.open"), recorded, 6);
}

void MailEngine::setFlagged(const QList<MailMessage> &messages, bool flagged) {
  setFlaggedOf(store().threadsInFolders(messages, 500), flagged);
}

void MailEngine::setFlaggedOf(const QList<QList<MailMessage>> &conversations, bool flagged) {
  QList<MailMessage> targets;
  QSet<QString> chosen;
  for (const QList<MailMessage> &conversation : conversations) {
    if (conversation.isEmpty()) continue;
    // Newest first from the expansion; the first of equal dates wins.
    const MailMessage *newest = &conversation.first();
    for (const MailMessage &c : conversation)
      if (c.date > newest->date) newest = &c;
    // Several given rows of one conversation star its newest once.
    if (!chosen.contains(newest->id)) {
      chosen.insert(newest->id);
      targets << *newest;
    }
  }
  auto apply = [this, targets](bool value) {
    writeFlagged(targets, value);
    scheduleChange();
    onServer(targets, kFlagged, value);
  };
  apply(flagged);
  pushUndo(
      flagged ? QStringLiteral("Star") : QStringLiteral("Unstar"), [apply, flagged] { apply(!flagged); },
      [apply, flagged] { apply(flagged); });
}

void MailEngine::toggleFlagged(const QList<MailMessage> &messages) {
  const bool anyFlagged = std::any_of(messages.begin(), messages.end(), [](const MailMessage &m) { return m.flagged; });
  setFlagged(messages, !anyFlagged);
}

void MailEngine::onServer(const QList<MailMessage> &messages, const QString &flag, bool add) {
  const auto byAccount = groupByAccount(messages);
  for (auto g = byAccount.begin(); g != byAccount.end(); ++g) {
    auto s = syncer(g.key());
    if (!s) continue;
    whenFinished(s->setServerFlag(*g, flag, add), this, [this](std::exception_ptr error) {
      if (error) showError(errorText(error));
    });
  }
}

std::optional<QString> MailEngine::labelNameProblem(const QString &label) { return quirn::labelNameProblem(label); }

void MailEngine::setLabel(const QList<MailMessage> &messages, const QString &label) {
  // The name is checked where the rows are written, which rules reach too.
  setLabelOfRows(expand(messages), label);
}

void MailEngine::setLabelOfRows(const QList<MailMessage> &expanded, const QString &label) {
  if (auto problem = labelNameProblem(label)) {
    showToast(*problem, QStringLiteral("exclamationmark.triangle"), false, 3);
    return;
  }
  const bool add =
      std::any_of(expanded.begin(), expanded.end(), [&](const MailMessage &m) { return !m.labels.contains(label); });
  {
    QList<QPair<QString, QStringList>> labelsByID;
    labelsByID.reserve(expanded.size());
    for (const MailMessage &m : expanded) {
      QSet<QString> names(m.labels.begin(), m.labels.end());
      names.remove(QString());
      if (add)
        names.insert(label);
      else
        names.remove(label);
      QStringList sorted(names.begin(), names.end());
      std::sort(sorted.begin(), sorted.end());
      labelsByID.append({m.id, sorted});
    }
    store().setLabelsOfIDs(labelsByID);
  }
  scheduleChange();
  const auto byAccount = groupByAccount(expanded);
  for (auto g = byAccount.begin(); g != byAccount.end(); ++g) {
    const auto account = std::find_if(accounts_.begin(), accounts_.end(), [&](const Account &a) { return a.id == g.key(); });
    if (account == accounts_.end() || !account->isGmail()) continue;
    auto s = syncer(g.key());
    if (!s) continue;
    whenFinished(s->setServerLabel(*g, label, add), this, [this](std::exception_ptr error) {
      if (error) showError(errorText(error));
    });
  }
}

QString MailEngine::relativeDateText(const QDateTime &when, const QDateTime &now) {
  const QDateTime local = when.toLocalTime();
  const qint64 days = now.toLocalTime().date().daysTo(local.date());
  const QLocale locale;
  const QString time = locale.toString(local.time(), QLocale::ShortFormat);
  if (days == 0) return QStringLiteral("Today at ") + time;
  if (days == 1) return QStringLiteral("Tomorrow at ") + time;
  if (days == -1) return QStringLiteral("Yesterday at ") + time;
  return locale.toString(local.date(), QStringLiteral("d MMM yyyy")) + QStringLiteral(" at ") + time;
}

void MailEngine::snooze(const QList<MailMessage> &messages, const QDateTime &until) {
  const QList<MailMessage> expanded = expand(messages);
  {
    MailStore &s = store();
    MailStore::Transaction tx(s);
    for (const MailMessage &m : expanded) s.setSnoozeUntil(m.id, toUnixSeconds(until));
    tx.commit();
  }
  setSeen(messages, true, false);
  scheduleChange();
  showToast(QStringLiteral("Snoozed until ") + relativeDateText(until, clock_.now()), QStringLiteral("clock"), true, 6);
  pushUndo(
      QStringLiteral("Snooze"), [this, expanded] { clearSnooze(expanded); },
      [this, messages, until] { snooze(messages, until); });
}

void MailEngine::clearSnooze(const QList<MailMessage> &messages) {
  MailStore &s = store();
  {
    MailStore::Transaction tx(s);
    for (const MailMessage &m : messages) s.setSnoozeUntil(m.id, std::nullopt);
    tx.commit();
  }
  scheduleChange();
}

void MailEngine::unsnooze(const QList<MailMessage> &messages) { clearSnooze(expand(messages)); }

void MailEngine::wakeSnoozed() {
  MailStore &s = store();
  const double now = toUnixSeconds(clock_.now());
  double from = now - 60;
  if (auto mark = s.kvValue(kSnoozeWakeKey)) {
    bool ok = false;
    const double last = mark->toDouble(&ok);
    if (ok && last <= now) from = last;  // a clock set back restarts the window
  }
  // In pages ordered by the snooze time, so a mark can stand after the last
  // row woken.
  QList<MailMessage> woken;
  std::optional<std::pair<double, QString>> after;
  bool complete = false;
  for (;;) {
    // The stored times as they are: a date read back from them is rounded,
    // and the next page must start exactly after the last row.
    QList<double> times;
    const std::optional<QList<MailMessage>> read = s.snoozeEnded(from, now, after, kWakePage, times);
    if (!read) break;
    const QList<MailMessage> &page = *read;
    if (!page.isEmpty()) {
      writeSeen(page, false);
      onServer(page, kSeen, false);
      woken += page;
      after = std::pair(times.last(), page.last().id);
    }
    if (page.size() < kWakePage) {
      complete = true;
      break;
    }
  }
  // The mark moves only past what was woken: after a failed read the rest
  // comes back at the next pass. Rows sharing the last woken time may then
  // wake a second time, which is better than never.
  std::optional<double> mark;
  if (complete)
    mark = now;
  else if (after)
    mark = std::nextafter(after->first, -std::numeric_limits<double>::infinity());
  if (mark && *mark > from)
    s.setKVValue(kSnoozeWakeKey, MailStore::sqlNumber(*mark));
  if (woken.isEmpty()) return;
  scheduleChange();
  // Mail whose time passed while the program was closed comes back unread
  // but unannounced; the newest three of the rest are announced.
  QList<MailMessage> recent;
  for (const MailMessage &m : woken)
    if (m.snoozeUntil && toUnixSeconds(*m.snoozeUntil) > now - 60) recent << m;
  std::stable_sort(recent.begin(), recent.end(), [](const MailMessage &a, const MailMessage &b) { return a.date > b.date; });
  if (recent.size() > 3) recent.resize(3);
  if (!recent.isEmpty()) services_->presentNewMail(recent, QStringLiteral("Back from snooze"));
}

}  // namespace quirn
