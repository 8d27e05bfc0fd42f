#include "ui/thread/conversation_cards.h"

#include "engine/future_util.h"
#include "engine/mail_engine.h"

namespace quirn {

ConversationCards::ConversationCards(QObject *parent) : ConversationCards(MailEngine::shared(), parent) {}

ConversationCards::ConversationCards(MailEngine &engine, QObject *parent)
    : QAbstractListModel(parent), engine_(engine) {}

ConversationCards::~ConversationCards() = default;

void ConversationCards::setThreadID(const QString &threadID) {
  if (threadID == threadID_) return;
  threadID_ = threadID;
  emit threadIDChanged();
  reload();
}

void ConversationCards::reload() {
  ++generation_;
  beginResetModel();
  for (Row &r : rows_) {
    delete r.message;
    delete r.body;
  }
  rows_.clear();
  if (!threadID_.isEmpty()) {
    for (const MailMessage &m : engine_.threadMessages(threadID_)) {
      Row r;
      r.message = new CardMessage(m, this);
      rows_ << r;
    }
  }
  // The newest message is open, as a reader expects.
  int newest = -1;
  for (int i = 0; i < rows_.size(); ++i)
    if (newest < 0 || rows_[i].message->message().date >= rows_[newest].message->message().date) newest = i;
  if (newest >= 0) rows_[newest].expanded = true;
  endResetModel();
  emit countChanged();
  if (newest >= 0) fetch(newest);
}

int ConversationCards::rowOf(const QString &messageID) const {
  for (int i = 0; i < rows_.size(); ++i)
    if (rows_[i].message->message().id == messageID) return i;
  return -1;
}

void ConversationCards::fetch(int row) {
  Row &r = rows_[row];
  if (r.fetching || r.body) return;
  r.fetching = true;
  r.loadError.clear();
  const QString id = r.message->message().id;
  const quint64 generation = generation_;
  const auto fail = [this, id, generation](const QString &text) {
    const int at = rowOf(id);
    if (generation != generation_ || at < 0) return;
    rows_[at].fetching = false;
    rows_[at].loadError = text.isEmpty() ? QStringLiteral("The message could not be loaded.") : text;
    emit dataChanged(index(at), index(at), {LoadErrorRole});
  };
  deliverTo<QByteArray>(this, engine_.rawMessage(r.message->message()),
                        [this, id, generation, fail](QFuture<QByteArray> raw) {
    if (generation != generation_) return;
    QByteArray bytes;
    try {
      raw.waitForFinished();
      bytes = raw.result();
    } catch (...) {
      fail(describe(std::current_exception()));
      return;
    }
    // Parsing a large message takes a while: a pool thread does it.
    deliverTo<ParsedMessage>(this, CardBody::parseLater(std::move(bytes)),
                             [this, id, generation](QFuture<ParsedMessage> parsed) {
      const int at = rowOf(id);
      if (generation != generation_ || at < 0) return;
      rows_[at].fetching = false;
      rows_[at].body = new CardBody(parsed.result(), this);
      emit dataChanged(index(at), index(at), {BodyRole});
    });
  });
}

int ConversationCards::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant ConversationCards::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const Row &r = rows_[index.row()];
  switch (role) {
    case MessageRole: return QVariant::fromValue(r.message);
    case BodyRole: return QVariant::fromValue(r.body.data());
    case LoadErrorRole: return r.loadError;
    case ExpandedRole: return r.expanded;
    case TranslatedRole: return QString();
    case SummarizingRole: return false;
  }
  return {};
}

QHash<int, QByteArray> ConversationCards::roleNames() const {
  return {{MessageRole, "message"},       {BodyRole, "body"},           {LoadErrorRole, "loadError"},
          {ExpandedRole, "expanded"},     {TranslatedRole, "translated"}, {SummarizingRole, "summarizing"}};
}

void ConversationCards::toggle(int row) {
  if (row < 0 || row >= rows_.size()) return;
  rows_[row].expanded = !rows_[row].expanded;
  emit dataChanged(index(row), index(row), {ExpandedRole});
  if (rows_[row].expanded) fetch(row);
}

}  // namespace quirn
