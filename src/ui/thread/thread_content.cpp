/*
 * Keeps one conversation's rows in step with the engine. Setting the key reads the rows and
 * connects to the engine's revision signal, after which each revision reads them again and
 * announces them with changed. Parsed bodies and load errors lie beside the rows, keyed by message
 * id, so a re-read replaces the rows and keeps the bodies. The readers at the end merge the two
 * into copies and leave the stored rows as they are.
 */
#include "ui/thread/thread_content.h"

#include "engine/mail_engine.h"
#include "protocols/text_utils.h"

namespace quirn {

ThreadContent::ThreadContent(QObject *parent) : QObject(parent) {}

void ThreadContent::setThreadID(const QString &threadID) {
  if (threadID == threadID_) return;
  threadID_ = threadID;
  if (!engine_) engine_ = &MailEngine::shared();
  // Connected once and kept for later keys; a second connection would run reread twice for each
  // revision.
  if (!revision_) revision_ = connect(engine_, &MailEngine::revisionChanged, this, &ThreadContent::reread);
  QSet<QString> own;
  for (const Account &a : engine_->accounts())
    for (const QString &address : a.allAddresses()) own.insert(address);
  own_ = own;
  emit threadIDChanged();
  reread();
}

void ThreadContent::reread() {
  if (!engine_ || threadID_.isEmpty()) return;
  QList<MailMessage> rows = engine_->threadMessages(threadID_);
  // A conversation joined to another (its parent came later) goes on under
  // that one's key, which its messages now carry.
  if (rows.isEmpty()) {
    // messages_ still holds the previous rows here, since setMessages below is what replaces them.
    // The first of them still in the store decides whether the conversation moved; if none is
    // left, the view becomes empty.
    for (const MailMessage &m : std::as_const(messages_)) {
      const std::optional<MailMessage> now = engine_->store().message(m.id);
      if (!now) continue;
      if (!now->threadID.isEmpty() && now->threadID != threadID_) {
        // Assigned directly because setThreadID would call reread again from inside this one.
        threadID_ = now->threadID;
        emit threadIDChanged();
        rows = engine_->threadMessages(threadID_);
      }
      break;
    }
  }
  setMessages(rows);
}

void ThreadContent::setMessages(const QList<MailMessage> &messages) {
  messages_ = messages;
  emit changed();
}

MailMessage ThreadContent::latestMessage() const {
  if (!messages_.isEmpty()) return messages_.last();
  return fallback_.value_or(MailMessage{});
}

// Looks the fallback up by id among the current rows. If its own unread count is 0, the count is
// taken from the rows: with three messages, two of them unseen, it becomes 2. A fallback no longer
// among the rows is returned as it was set.
MailMessage ThreadContent::row() const {
  if (!fallback_) return latestMessage();
  for (const MailMessage &m : messages_) {
    if (m.id != fallback_->id) continue;
    MailMessage fresh = m;
    // A conversation's stored rows do not count its unread mail; its
    // messages here do.
    if (fresh.threadUnread == 0)
      for (const MailMessage &other : messages_)
        if (!other.seen) ++fresh.threadUnread;
    return fresh;
  }
  return *fallback_;
}

void ThreadContent::setParsed(const QString &messageID, const ParsedMessage &parsed) {
  parsed_.insert(messageID, parsed);
  loadErrors_.remove(messageID);
  emit bodyChanged(messageID);
  emit changed();
}

// Emits bodyChanged alone, so listeners of changed are not woken by a failed load.
void ThreadContent::setLoadError(const QString &messageID, const QString &error) {
  loadErrors_.insert(messageID, error);
  emit bodyChanged(messageID);
}

void ThreadContent::clearBodies() {
  parsed_.clear();
  loadErrors_.clear();
  emit changed();
}

std::optional<ParsedMessage> ThreadContent::parsedFor(const QString &messageID) const {
  const auto it = parsed_.constFind(messageID);
  if (it == parsed_.constEnd()) return std::nullopt;
  return *it;
}

void ThreadContent::setOwnAddresses(const QSet<QString> &own) {
  own_.clear();
  for (const QString &a : own) own_.insert(a.toLower());
  emit changed();
}

QList<MailMessage> ThreadContent::aiMessages() const {
  QList<MailMessage> out = messages_;
  for (MailMessage &m : out)
    if (const std::optional<ParsedMessage> p = parsedFor(m.id)) {
      // Parsed text wins, so HTML is converted only for a message without it; with neither, the
      // stored body stays.
      if (p->text)
        m.bodyText = p->text;
      else if (p->html)
        m.bodyText = htmlToPlainText(*p->html);
    }
  return out;
}

QList<MailMessage> ThreadContent::messagesWithParsedText() const {
  QList<MailMessage> out = messages_;
  for (MailMessage &m : out)
    if (const std::optional<ParsedMessage> p = parsedFor(m.id); p && p->text) m.bodyText = p->text;
  return out;
}

void ThreadContent::setAIBusy(bool busy) {
  if (busy == aiBusy_) return;
  aiBusy_ = busy;
  emit aiChanged();
}

void ThreadContent::setAIError(const std::optional<QString> &error) {
  if (error == aiError_) return;
  aiError_ = error;
  emit aiChanged();
}

} // namespace quirn
