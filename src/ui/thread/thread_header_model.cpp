/*
 * Derives the header's values from the shared ThreadContent on each read and keeps none of them.
 * The content's changed signal is passed on as this model's own, which makes bindings read again.
 * Subject, account and category follow row(), the message the view was opened for, while labels,
 * unsubscribing and the invitation follow latestMessage().
 */
#include "ui/thread/thread_header_model.h"

#include "engine/mail_engine.h"
#include "engine/unsubscriber.h"
#include "model/invitation.h"
#include "ui/theme/date_styles.h"

#include <QColor>

namespace quirn {

ThreadHeaderModel::ThreadHeaderModel(QObject *parent) : QObject(parent) {}

void ThreadHeaderModel::setContent(ThreadContent *content) {
  if (content == content_) return;
  // Without this the former content would go on triggering changed here.
  if (content_) disconnect(content_, nullptr, this, nullptr);
  content_ = content;
  if (content_) connect(content_, &ThreadContent::changed, this, &ThreadHeaderModel::changed);
  emit changed();
}

void ThreadHeaderModel::setAccounts(const QList<Account> &accounts) {
  accounts_ = accounts;
  emit changed();
}

QList<Account> ThreadHeaderModel::accounts() const {
  // A list that was set counts even when empty; the engine is asked only when none was set.
  return accounts_ ? *accounts_ : MailEngine::shared().accounts();
}

QString ThreadHeaderModel::subject() const {
  if (!content_) return {};
  const QString s = content_->row().subject;
  return s.isEmpty() ? QStringLiteral("(No subject)") : s;
}

QString ThreadHeaderModel::countText() const {
  if (!content_ || content_->count() < 2) return {};
  return QStringLiteral("%1 messages").arg(content_->count());
}

std::optional<Account> ThreadHeaderModel::rowAccount() const {
  if (!content_) return std::nullopt;
  const QList<Account> all = accounts();
  // With a single account there is nothing to tell apart, so the name stays empty and the colour
  // is the accent.
  if (all.size() < 2) return std::nullopt;
  for (const Account &a : all)
    if (a.id == content_->row().account) return a;
  return std::nullopt;
}

QString ThreadHeaderModel::accountName() const {
  const std::optional<Account> a = rowAccount();
  if (!a) return {};
  return a->nickname && !a->nickname->isEmpty() ? *a->nickname : a->email;
}

QColor ThreadHeaderModel::accountColor() const {
  static const QColor accent = QColor::fromRgbF(0.17f, 0.43f, 0.95f);
  const std::optional<Account> a = rowAccount();
  if (!a) return accent;
  const QColor c(QStringLiteral("#") + a->colorHex);
  // The length is checked as well because QColor also accepts other hex forms: "3366ff" gives its
  // colour, but "fff" gives the accent although "#fff" is valid.
  return a->colorHex.size() == 6 && c.isValid() ? c : accent;
}

bool ThreadHeaderModel::other() const { return content_ && content_->row().category == MailCategory::other; }

QStringList ThreadHeaderModel::labels() const { return content_ ? content_->latestMessage().labels : QStringList(); }

bool ThreadHeaderModel::canUnsubscribe() const {
  if (!content_) return false;
  const MailMessage m = content_->latestMessage();
  return m.isBulk && m.listUnsubscribe.has_value();
}

void ThreadHeaderModel::unsubscribe() {
  if (content_) Unsubscriber::perform(MailEngine::shared(), content_->latestMessage());
}

// Parses the text anew on each call, and every invitation getter goes through here.
std::optional<Invitation> ThreadHeaderModel::invitation() const {
  if (!content_) return std::nullopt;
  const MailMessage m = content_->latestMessage();
  std::optional<QString> text = m.calendarInvite;
  // The parsed body's invitation replaces the stored one, so an invitation can appear once the
  // body arrives, as setParsed emits changed.
  if (const std::optional<ParsedMessage> p = content_->parsedFor(m.id); p && p->invite) text = p->invite;
  if (!text) return std::nullopt;
  std::optional<Invitation> event = Invitation::parse(*text);
  // Other methods, such as REPLY or CANCEL, ask for no answer and count as no invitation.
  if (!event || event->method != QLatin1String("REQUEST")) return std::nullopt;
  return event;
}

QString ThreadHeaderModel::invitationTitle() const {
  const std::optional<Invitation> event = invitation();
  return event ? event->summary : QString();
}

QString ThreadHeaderModel::invitationTime() const {
  const std::optional<Invitation> event = invitation();
  if (!event || !event->start) return {};
  // An all-day event shows its date without a time.
  return formatDateTime(*event->start, DateStyle::long_, event->allDay ? DateStyle::none : DateStyle::shortened);
}

QVariant ThreadHeaderModel::invitationValue() const {
  const std::optional<Invitation> event = invitation();
  return event ? QVariant::fromValue(*event) : QVariant();
}

QVariant ThreadHeaderModel::invitationMessage() const {
  if (!invitation()) return {};
  // content_ is not null here, since invitation() returns nothing without it.
  return QVariant::fromValue(content_->latestMessage());
}

} // namespace quirn
