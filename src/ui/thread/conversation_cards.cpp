/*
 * Presents a conversation's messages as cards and passes on changes as narrowly as it can.
 * follow() runs at construction and on the content's changed signal: it resets the model when the
 * sequence of ids differs, and otherwise swaps just the altered cards in place. bodyArrived()
 * refreshes the body and error of a single row. Expansion, translations and bodies are keyed by
 * message id rather than row, so they survive a reset. The content is held by reference and has to
 * exist for as long as the model is used.
 */
#include "ui/thread/conversation_cards.h"

namespace quirn {

ConversationCards::ConversationCards(ThreadContent &content, QObject *parent)
    : QAbstractListModel(parent), content_(content) {
  connect(&content_, &ThreadContent::changed, this, &ConversationCards::follow);
  connect(&content_, &ThreadContent::bodyChanged, this, &ConversationCards::bodyArrived);
  follow();
}

ConversationCards::~ConversationCards() = default;

void ConversationCards::follow() {
  const QList<MailMessage> &messages = content_.messages();
  bool sameIDs = messages.size() == rows_.size();
  // Order counts as well as membership: ids a, b against b, a differ at row 0, which ends the loop
  // and leads to a reset.
  for (int i = 0; sameIDs && i < rows_.size(); ++i) sameIDs = rows_[i]->message().id == messages[i].id;
  if (!sameIDs) {
    beginResetModel();
    qDeleteAll(rows_);
    rows_.clear();
    for (const MailMessage &m : messages) rows_ << new CardMessage(m, this);
    endResetModel();
    emit countChanged();
    return;
  }
  for (int i = 0; i < rows_.size(); ++i) {
    // An equal message keeps its card object, so views see no change for that row.
    if (rows_[i]->message() == messages[i]) continue;
    // The card lets go of the old message before it is deleted.
    CardMessage *old = rows_[i];
    rows_[i] = new CardMessage(messages[i], this);
    emit dataChanged(index(i), index(i), {MessageRole});
    old->deleteLater();
  }
}

void ConversationCards::bodyArrived(const QString &messageID) {
  const int at = rowOf(messageID);
  if (at >= 0) emit dataChanged(index(at), index(at), {BodyRole, LoadErrorRole});
}

CardBody *ConversationCards::bodyFor(const QString &messageID) const {
  // operator[] inserts a null entry for an unknown id, which is why the branch without a parsed
  // body removes it again. The reference is invalid after that removal and must not be used there.
  QPointer<CardBody> &body = bodies_[messageID];
  if (!body) {
    const std::optional<ParsedMessage> parsed = content_.parsedFor(messageID);
    if (!parsed) {
      bodies_.remove(messageID);
      return nullptr;
    }
    // Having a parent keeps the body owned on the C++ side, so the QML engine does not collect it.
    // The cast is needed because data() is const and bodies are made on first request.
    body = new CardBody(*parsed, const_cast<ConversationCards *>(this));
  }
  return body;
}

int ConversationCards::rowOf(const QString &messageID) const {
  for (int i = 0; i < rows_.size(); ++i)
    if (rows_[i]->message().id == messageID) return i;
  return -1;
}

bool ConversationCards::isExpanded(int row) const {
  if (row < 0 || row >= rows_.size()) return false;
  // The last row counts as expanded without being in the set: of 3 rows, row 2 is open regardless,
  // rows 0 and 1 only if their ids are in expanded_.
  return row == rows_.size() - 1 || expanded_.contains(rows_[row]->message().id);
}

int ConversationCards::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant ConversationCards::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const QString id = rows_[index.row()]->message().id;
  switch (role) {
    case MessageRole: return QVariant::fromValue(rows_[index.row()]);
    case BodyRole: return QVariant::fromValue(bodyFor(id));
    case LoadErrorRole: return content_.loadErrorFor(id);
    case ExpandedRole: return isExpanded(index.row());
    case TranslatedRole: return translated_.value(id);
    case SummarizingRole: return summarizing_;
  }
  return {};
}

QHash<int, QByteArray> ConversationCards::roleNames() const {
  return {{MessageRole, "message"},       {BodyRole, "body"},           {LoadErrorRole, "loadError"},
          {ExpandedRole, "expanded"},     {TranslatedRole, "translated"}, {SummarizingRole, "summarizing"}};
}

void ConversationCards::setExpanded(const QSet<QString> &messageIDs) {
  expanded_ = messageIDs;
  // An empty model has no first and last index to report; the new set is kept for rows that come
  // later.
  if (!rows_.isEmpty()) emit dataChanged(index(0), index(int(rows_.size()) - 1), {ExpandedRole});
}

void ConversationCards::setTranslated(const QHash<QString, QString> &translated) {
  translated_ = translated;
  if (!rows_.isEmpty()) emit dataChanged(index(0), index(int(rows_.size()) - 1), {TranslatedRole});
}

void ConversationCards::setSummarizing(bool summarizing) {
  if (summarizing == summarizing_) return;
  summarizing_ = summarizing;
  if (!rows_.isEmpty()) emit dataChanged(index(0), index(int(rows_.size()) - 1), {SummarizingRole});
}

void ConversationCards::toggle(int row) {
  if (row < 0 || row >= rows_.size()) return;
  toggleMessage(rows_[row]->message().id);
}

void ConversationCards::toggleMessage(const QString &messageID) {
  // remove() tells whether the id was there, so one call both tests and closes. For the newest
  // card the set changes while isExpanded() stays true; the entry matters once a newer message
  // follows.
  if (!expanded_.remove(messageID)) expanded_.insert(messageID);
  const int at = rowOf(messageID);
  if (at >= 0) emit dataChanged(index(at), index(at), {ExpandedRole});
}

}  // namespace quirn
