/*
 * Holds one alert's message and typed reply, and turns its quick actions into a call of the
 * matching function followed by onClose. sendReply differs: it closes only when the reply was
 * queued. startReply and hover report through onKeepOpen whether the alert is to be held open. The
 * functions in actions_ may be unset and are checked before use; onClose and onKeepOpen are called
 * unchecked, so they must hold a callable.
 */
#include "app/notch_model.h"

#include "protocols/text_utils.h"

namespace quirn {

NotchModel::NotchModel(MailMessage message, std::optional<QString> code, std::optional<QUrl> link,
                       std::optional<QString> reason, Actions actions, QObject *parent)
    : QObject(parent), message_(std::move(message)), code_(std::move(code)), link_(std::move(link)),
      reason_(std::move(reason)), actions_(std::move(actions)) {}

QString NotchModel::senderName() const {
  // A missing name and an empty one both fall back to the address.
  return message_.from.name && !message_.from.name->isEmpty() ? *message_.from.name : message_.from.email;
}

QString NotchModel::subject() const {
  return message_.subject.isEmpty() ? QStringLiteral("(No subject)") : message_.subject;
}

QString NotchModel::preview() const { return collapseWhitespace(message_.snippet); }

QString NotchModel::replyPlaceholder() const {
  return QStringLiteral("Reply to ") + shortName(message_.from.name, message_.from.email) + QStringLiteral("\u2026");
}

void NotchModel::setReplying(bool v) {
  if (v == replying_) return;
  replying_ = v;
  emit replyingChanged();
}

void NotchModel::setReply(const QString &v) {
  if (v == reply_) return;
  reply_ = v;
  emit replyChanged();
}

void NotchModel::setAppeared(bool v) {
  if (v == appeared_) return;
  appeared_ = v;
  emit appearedChanged();
}

void NotchModel::startReply() {
  setReplying(true);
  onKeepOpen(true);
}

void NotchModel::archive() {
  if (actions_.archive) actions_.archive(message_);
  onClose();
}

void NotchModel::markRead() {
  if (actions_.markSeen) actions_.markSeen(message_, true);
  onClose();
}

void NotchModel::openLink() {
  if (hasLink() && actions_.openURL) actions_.openURL(*link_);
  onClose();
}

void NotchModel::openMessage() {
  if (actions_.open) actions_.open(message_);
  onClose();
}

bool NotchModel::sendReply() {
  const QString text = reply_.trimmed();
  if (text.isEmpty()) return false;
  const std::optional<QString> failed =
      actions_.reply ? actions_.reply(message_, text) : std::optional<QString>(QStringLiteral("Replies are not available."));
  // A reply that was not queued keeps its text and the message stays unread:
  // closing now would lose what was typed.
  if (failed) {
    error_ = *failed;
    emit errorChanged();
    return false;
  }
  // Passed as not undoable, unlike in markRead: here the mark only follows from the reply.
  if (actions_.markSeen) actions_.markSeen(message_, false);
  onClose();
  return true;
}

// When the pointer leaves, an open reply still holds the alert: hover(false) passes true while
// replying_ is set, and false otherwise.
void NotchModel::hover(bool inside) { onKeepOpen(inside ? true : replying_); }

}  // namespace quirn
