/*
 * Holds an invitation with its message and derives the card's texts from them on each read, with
 * one changed signal for all properties. The setters accept variants, drop the card's own answer
 * when the event or message becomes another one, and stay quiet when nothing shown would differ.
 * respond() hands the pair to InviteCard and remembers the label once the reply is queued. Until
 * then answeredText() falls back on the stored answers.
 */
#include "ui/thread/invite_card_model.h"

#include "engine/mail_engine.h"
#include "settings/prefs.h"
#include "ui/thread/invite_card.h"
#include "ui/theme/date_styles.h"

#include <QLocale>

namespace quirn {

InviteCardModel::InviteCardModel(QObject *parent) : QObject(parent) {
  // An answer given elsewhere (the calendar) shows here too.
  connect(&Prefs::shared(), &Prefs::rsvpAnswersChanged, this, &InviteCardModel::changed);
}

QVariant InviteCardModel::event() const { return event_ ? QVariant::fromValue(*event_) : QVariant(); }

void InviteCardModel::setEvent(const QVariant &event) {
  std::optional<Invitation> next;
  // The type has to match exactly; an empty variant or one of another type leaves next unset and
  // so clears the event.
  if (event.metaType() == QMetaType::fromType<Invitation>()) next = event.value<Invitation>();
  if (next == event_) return;
  // Another event is another card: its answer is its own.
  if (!next || !event_ || next->uid != event_->uid) answered_.reset();
  event_ = next;
  emit changed();
}

QVariant InviteCardModel::message() const { return message_ ? QVariant::fromValue(*message_) : QVariant(); }

void InviteCardModel::setMessage(const QVariant &message) {
  std::optional<MailMessage> next;
  if (message.metaType() == QMetaType::fromType<MailMessage>()) next = message.value<MailMessage>();
  if (!next && !message_) return;
  // None of the texts depends on the message and valid() stays as it was, so a newer copy of the
  // same message is taken over without a signal.
  if (next && message_ && next->id == message_->id && next->account == message_->account) {
    message_ = next;
    return;
  }
  // The same id under another account also gets here, but keeps the answer; a different or absent
  // message drops it.
  if (!next || !message_ || next->id != message_->id) answered_.reset();
  message_ = next;
  emit changed();
}

std::optional<QDateTime> InviteCardModel::localStart() const {
  if (!event_ || !event_->start) return std::nullopt;
  // The badge shows the day where the user is: a start at 23:30 UTC on the 4th falls on the 5th in
  // UTC+2.
  return event_->start->toLocalTime();
}

QString InviteCardModel::monthText() const {
  const std::optional<QDateTime> s = localStart();
  return s ? QLocale().standaloneMonthName(s->date().month(), QLocale::ShortFormat).toUpper() : QString();
}

QString InviteCardModel::dayText() const {
  const std::optional<QDateTime> s = localStart();
  return s ? QString::number(s->date().day()) : QStringLiteral("?");
}

QString InviteCardModel::title() const { return event_ ? event_->summary : QString(); }

QString InviteCardModel::timeText() const {
  if (!event_ || !event_->start) return {};
  // An all-day event shows its full date without times, and its end is left out.
  if (event_->allDay) return formatDateTime(*event_->start, DateStyle::complete, DateStyle::none);
  QString out = formatDateTime(*event_->start, DateStyle::abbreviated, DateStyle::shortened);
  if (event_->end) out += QStringLiteral(" \u2013 ") + formatDateTime(*event_->end, DateStyle::none, DateStyle::shortened);
  return out;
}

QString InviteCardModel::location() const { return event_ ? event_->location.value_or(QString()) : QString(); }

QString InviteCardModel::organizerText() const {
  if (!event_ || !event_->organizer) return {};
  const Address &o = *event_->organizer;
  // A name can be present and still empty; the address then takes its place.
  return QStringLiteral("Organizer: ") + (o.name && !o.name->isEmpty() ? *o.name : o.email);
}

QString InviteCardModel::answeredText() const {
  if (answered_) return *answered_;
  if (!event_) return {};
  // The store is read on each call rather than cached, so relaying rsvpAnswersChanged as changed
  // is enough to bring in an answer given elsewhere.
  return Invitation::answerLabel(InviteCard::savedAnswer(event_->uid)).value_or(QString());
}

bool InviteCardModel::respond(const QString &answer) {
  // Both optionals are dereferenced below, so an incomplete card must stop here.
  if (!valid()) return false;
  MailEngine &engine = engine_ ? *engine_ : MailEngine::shared();
  if (!InviteCard::respond(engine, *event_, *message_, answer)) return false;
  // Set only after the reply was queued, so a refused one leaves the card's answer as it was.
  answered_ = Invitation::answerLabel(answer).value_or(QStringLiteral("Declined"));
  emit changed();
  return true;
}

}  // namespace quirn
