/*
 * Flattens a conversation into display strings, one row per message, so that data() only looks
 * values up. The content's changed signal drives rebuild(), which computes all rows again and
 * resets the model; nothing is updated in place. setContent() moves the subscription from the old
 * content to the new and rebuilds at once, so a null content empties the list.
 */
#include "ui/thread/chat_transcript_model.h"

#include "ai/ai_client.h"
#include "protocols/text_utils.h"
#include "ui/theme/date_styles.h"

namespace quirn {

QString chatBubbleText(const MailMessage &message, const std::optional<ParsedMessage> &parsed) {
  QString text;
  if (parsed && parsed->text)
    text = *parsed->text;
  else if (parsed && parsed->html)
    text = htmlToPlainText(*parsed->html);
  else
    text = message.bodyText.value_or(message.snippet);
  // A message made up of quoted history alone can come out empty here, and the snippet then keeps
  // its bubble from being blank.
  const QString fresh = AIClient::stripQuotedText(text);
  return fresh.isEmpty() ? message.snippet : fresh;
}

ChatTranscriptModel::ChatTranscriptModel(QObject *parent) : QAbstractListModel(parent) {}

void ChatTranscriptModel::setContent(ThreadContent *content) {
  if (content == content_) return;
  // Without this an old content that is still alive would go on triggering rebuilds for a
  // conversation no longer shown.
  if (content_) disconnect(content_, nullptr, this, nullptr);
  content_ = content;
  if (content_) connect(content_, &ThreadContent::changed, this, &ChatTranscriptModel::rebuild);
  emit contentChanged();
  rebuild();
}

void ChatTranscriptModel::rebuild() {
  QList<Row> rows;
  if (content_)
    for (const MailMessage &m : content_->messages())
      rows.append({m.id, content_->isOwn(m.from.email), chatBubbleText(m, content_->parsedFor(m.id)),
                   shortName(m.from.name, m.from.email), m.from.name.value_or(QString()), m.from.email,
                   formatDateTime(m.date, DateStyle::abbreviated, DateStyle::shortened)});
  // Compared before rows_ takes over the new list, but signalled after the reset, so listeners
  // read the new count. Replacing 3 rows by 3 others resets the model without countChanged.
  const bool counted = rows.size() != rows_.size();
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
  if (counted) emit countChanged();
}

int ChatTranscriptModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ChatTranscriptModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const Row &r = rows_[index.row()];
  switch (role) {
  case MessageIDRole: return r.id;
  case MineRole: return r.mine;
  case BubbleTextRole: return r.text;
  case SenderNameRole: return r.shortName;
  case SenderFullNameRole: return r.fullName;
  case SenderEmailRole: return r.email;
  case DateTextRole: return r.date;
  default: return {};
  }
}

QHash<int, QByteArray> ChatTranscriptModel::roleNames() const {
  return {{MessageIDRole, "messageID"},   {MineRole, "mine"},
          {BubbleTextRole, "bubbleText"}, {SenderNameRole, "senderName"},
          {SenderFullNameRole, "senderFullName"}, {SenderEmailRole, "senderEmail"},
          {DateTextRole, "dateText"}};
}

} // namespace quirn
