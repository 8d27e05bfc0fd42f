/*
 * Mirrors the engine's outbox as a list model. Each revisionChanged and each change of window runs
 * reload(), which swaps the whole list inside a model reset. retry() and cancel() leave items_
 * alone and only pass the id to the engine; the rows follow with its next revision.
 */
#include "ui/list/scheduled_model.h"

#include "engine/mail_engine.h"
#include "ui/list/list_logic.h"
#include "ui/list/main_window_state.h"

namespace quirn {

ScheduledModel::ScheduledModel(QObject *parent) : QAbstractListModel(parent) {}

void ScheduledModel::setMainState(MainWindowState *state) {
  if (state == state_) return;
  disconnect(revision_);
  state_ = state;
  if (state_) revision_ = connect(&state_->engine(), &MailEngine::revisionChanged, this, &ScheduledModel::reload);
  // Runs for a null state too, which empties the list instead of keeping the previous window's
  // mail.
  reload();
  emit mainStateChanged();
}

int ScheduledModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(items_.size()); }

QHash<int, QByteArray> ScheduledModel::roleNames() const {
  return {{OutboxIDRole, "outboxID"}, {SubjectRole, "subject"}, {ToLineRole, "toLine"},
          {ErrorTextRole, "errorText"}, {FailedRole, "failed"}, {StateTextRole, "stateText"}};
}

QVariant ScheduledModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= items_.size()) return {};
  const OutboxItem &item = items_[index.row()];
  switch (role) {
    case OutboxIDRole: return item.id;
    case SubjectRole: return item.subject.isEmpty() ? QStringLiteral("(No subject)") : item.subject;
    case ToLineRole: return QStringLiteral("To ") + item.toSummary;
    case ErrorTextRole: return item.error.value_or(QString());
    case FailedRole: return ListLogic::outboxFailed(item);
    case StateTextRole: return ListLogic::outboxStateText(item);
  }
  return {};
}

void ScheduledModel::reload() {
  // The old size has to be read before the swap. Three items replaced by three others reset the
  // rows but emit no countChanged.
  const int before = count();
  beginResetModel();
  items_ = state_ ? state_->engine().outbox() : QList<OutboxItem>();
  endResetModel();
  if (count() != before) emit countChanged();
}

void ScheduledModel::retry(const QString &outboxID) {
  // An id still names the right message when a reload has shifted the rows.
  if (state_) state_->engine().retrySend(outboxID);
}

void ScheduledModel::cancel(const QString &outboxID) {
  if (state_) state_->engine().cancelSend(outboxID);
}

}  // namespace quirn
