/*
 * Lists senders with their mail statistics for a chosen number of days and carries out clean-up
 * actions on one row or on the ticked senders. reload() replaces the statistics and resets the
 * model only if they differ. Ticks are kept apart from the rows, by address, so they survive a
 * reset and a new order. Archiving and sender rules go straight to the engine or its store, while
 * unsubscribing is a chain of asynchronous steps, guarded by busy_, that ends by archiving the
 * same senders.
 */
#include "ui/dashboards/cleanup_model.h"

#include "engine/future_util.h"
#include "engine/mail_engine.h"
#include "store/mailbox_queries.h"

#include <algorithm>

namespace quirn {

// Setting the engine also runs the first query, so the model has its rows as soon as it is built.
CleanupModel::CleanupModel(QObject *parent) : QAbstractListModel(parent) { setEngine(&MailEngine::shared()); }

// A null engine falls back to the shared one, so callers always get a valid reference.
MailEngine &CleanupModel::engine() const { return engine_ ? *engine_ : MailEngine::shared(); }

void CleanupModel::setEngine(MailEngine *engine) {
  // Without this, revisions of the former engine would go on reloading the model.
  if (revisionConnection_) disconnect(revisionConnection_);
  engine_ = engine;
  if (engine) revisionConnection_ = connect(engine, &MailEngine::revisionChanged, this, &CleanupModel::reload);
  reload();
}

void CleanupModel::setDays(int days) {
  // Any other period is ignored, leaving the present one and its rows in place.
  if (days != 30 && days != 90 && days != 365) return;
  if (days == days_) return;
  // Must be set before reload(), which passes it to the query.
  days_ = days;
  emit daysChanged();
  reload();
}

void CleanupModel::reload() {
  MailEngine &e = engine();
  const SQLFilter f = MailboxQueries::accountFilter(std::nullopt, e.enabledAccountIDs());
  ++queries_;
  QList<MailStore::SenderStat> fresh = e.store().senderStats(f.sql, days_, kLimit, f.values);
  // An unchanged result skips the reset, which would make views rebuild their rows on every engine
  // revision.
  if (fresh == stats_) return;
  beginResetModel();
  stats_ = std::move(fresh);
  endResetModel();
  emit rowsChanged();
}

QStringList CleanupModel::selected() const {
  QStringList out(selected_.begin(), selected_.end());
  // A set has no fixed order; sorting makes the result the same for the same ticks.
  out.sort();
  return out;
}

QString CleanupModel::unreadText(int unread, int count) {
  if (unread < 1 || count <= 0) return QStringLiteral("all read");
  // The fraction is cut, not rounded: 2 of 3 gives 66%, and 1 of 300 gives "0% unread" rather than
  // "all read". The check above also keeps count from being a zero divisor.
  const int percent = int(double(unread) / double(count) * 100.0);
  return QString::number(percent) + QStringLiteral("% unread");
}

QString CleanupModel::moveToOtherText(int senders) {
  return QStringLiteral("Future mail from ") +
         (senders == 1 ? QStringLiteral("this sender") : QString::number(senders) + QStringLiteral(" senders")) +
         QStringLiteral(" goes to Other");
}

// A flat list: a row has no children, so a valid parent gives 0.
int CleanupModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(stats_.size()); }

QVariant CleanupModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || !validRow(index.row())) return {};
  const MailStore::SenderStat &s = stats_[index.row()];
  switch (role) {
    case EmailRole: return s.email;
    case NameRole: return s.name.value_or(QString());
    case TitleRole: return s.name && !s.name->isEmpty() ? *s.name : s.email;
    case CountRole: return s.count;
    case UnreadRole: return s.unread;
    case BulkRole: return s.bulk;
    case CanUnsubscribeRole: return s.canUnsubscribe;
    case SelectedRole: return selected_.contains(s.email);
    case UnreadTextRole: return unreadText(s.unread, s.count);
    case MostlyUnreadRole: return mostlyUnread(s.unread, s.count);
    case BarFractionRole: {
      // The list is by count, largest first: the first row spans the strip.
      const int maxCount = std::max(1, stats_.first().count);
      // With 200 messages in the first row, a sender with 50 gets 0.25. The minimum of 1 keeps the
      // divisor from being zero.
      return double(s.count) / double(maxCount);
    }
  }
  return {};
}

QHash<int, QByteArray> CleanupModel::roleNames() const {
  return {{EmailRole, "email"},
          {NameRole, "name"},
          {TitleRole, "title"},
          {CountRole, "messageCount"},
          {UnreadRole, "unread"},
          {BulkRole, "bulk"},
          {CanUnsubscribeRole, "canUnsubscribe"},
          {SelectedRole, "selected"},
          {UnreadTextRole, "unreadText"},
          {MostlyUnreadRole, "mostlyUnread"},
          {BarFractionRole, "barFraction"}};
}

void CleanupModel::setSelected(const QString &email, bool on) {
  if (on == selected_.contains(email)) return;
  // The set changes before dataChanged is sent, because views answer that signal by reading
  // SelectedRole again.
  if (on)
    selected_.insert(email);
  else
    selected_.remove(email);
  // Only the box changes: the statistics are not read again.
  for (int i = 0; i < stats_.size(); ++i)
    if (stats_[i].email == email) emit dataChanged(index(i), index(i), {SelectedRole});
  emit selectionChanged();
}

void CleanupModel::clearSelection() {
  if (selected_.isEmpty()) return;
  selected_.clear();
  // One signal covers all rows. Without rows there is no valid range to name, but the selection
  // signal is still due.
  if (!stats_.isEmpty()) emit dataChanged(index(0), index(int(stats_.size()) - 1), {SelectedRole});
  emit selectionChanged();
}

void CleanupModel::setBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  emit busyChanged();
}

void CleanupModel::archiveSelected() {
  // Archiving comes first, since clearSelection() empties the set that selected() reads.
  engine().archiveFromSenders(selected());
  clearSelection();
}

void CleanupModel::moveSelectedToOther() {
  moveToOther(selected());
  clearSelection();
}

void CleanupModel::archiveRow(int row) {
  if (validRow(row)) engine().archiveFromSenders({stats_[row].email});
}

void CleanupModel::moveRowToOther(int row) {
  if (validRow(row)) moveToOther({stats_[row].email});
}

void CleanupModel::alwaysImportant(int row) {
  if (!validRow(row)) return;
  engine().store().setSenderRule(stats_[row].email, MailCategory::important);
  // The rule is written directly to the store, so the engine is asked to schedule the change
  // separately.
  engine().scheduleChange();
}

void CleanupModel::pinToTop(int row) {
  if (!validRow(row)) return;
  engine().store().pinSender(stats_[row].email, stats_[row].name);
  engine().scheduleChange();
}

void CleanupModel::moveToOther(const QStringList &addresses) {
  // An empty list stops here, so no toast announces a move of nobody.
  if (addresses.isEmpty()) return;
  MailEngine &e = engine();
  for (const QString &a : addresses) {
    e.store().setSenderRule(a, MailCategory::other);
    e.scheduleChange();
  }
  // One toast for the whole batch, after every rule is set.
  e.showToast(moveToOtherText(int(addresses.size())), QStringLiteral("tray.2"), false, 3);
}

void CleanupModel::unsubscribeSelected() {
  if (busy_) return;
  // Copies of the statistics, because a reload during the run may replace stats_. Only ticked
  // senders still in the list are taken.
  QList<MailStore::SenderStat> rows;
  for (const MailStore::SenderStat &s : stats_)
    if (selected_.contains(s.email)) rows << s;
  unsubscribe(rows);
}

void CleanupModel::unsubscribeRow(int row) {
  if (busy_ || !validRow(row)) return;
  unsubscribe({stats_[row]});
}

void CleanupModel::unsubscribe(QList<MailStore::SenderStat> rows) {
  // Cleared again at the end of unsubscribeNext(); until then both unsubscribe entry points refuse
  // to start another run.
  setBusy(true);
  unsubscribeNext(std::move(rows), 0);
}

// One sender at a time: each list's server hears one request, and the
// window stays responsive between them.
void CleanupModel::unsubscribeNext(QList<MailStore::SenderStat> rows, int at) {
  MailEngine &e = engine();
  // Senders without a list message are passed over in this loop; the first one with a message
  // starts a request and leaves the function. For A, B, C where B has none: A is asked, the
  // callback resumes at 1, skips B, asks C, then resumes at 3 and falls through to the end.
  for (; at < rows.size(); ++at) {
    const std::optional<MailMessage> source =
        MailboxQueries::newestListMessage(e.store(), rows[at].email, e.enabledAccountIDs());
    if (!source) continue;
    // The callback ignores the exception, so one failed request does not stop the rest. It holds
    // its own copy of rows, since this call returns before it runs.
    whenFinished(Unsubscriber::perform(e, *source, unsubscribeOptions_), this,
                 [this, rows, at](std::exception_ptr) { unsubscribeNext(rows, at + 1); });
    return;
  }
  // Reached once, after the last sender. All senders of the run are archived, including those
  // passed over or whose request failed.
  QStringList emails;
  for (const MailStore::SenderStat &s : rows) emails << s.email;
  e.archiveFromSenders(emails);
  bool changed = false;
  // The compound assignment always evaluates remove(), so each address is unticked, not just the
  // first. Ticks set on other senders during the run stay.
  for (const QString &a : emails) changed |= selected_.remove(a);
  if (changed) {
    if (!stats_.isEmpty()) emit dataChanged(index(0), index(int(stats_.size()) - 1), {SelectedRole});
    emit selectionChanged();
  }
  // Released before the signal, so a listener of unsubscribed() can start the next run.
  setBusy(false);
  emit unsubscribed();
}

}  // namespace quirn
