#pragma once
// Answering an invitation: the one way a reply to an organizer is queued
// and the answer remembered per event, for the card and the calendar alike.
// GUI thread.

#include "model/invitation.h"
#include "model/mail_records.h"

#include <QString>

#include <optional>

namespace quirn {

class MailEngine;

class InviteCard {
 public:
  // Queues a METHOD:REPLY mail with `answer` ("ACCEPTED", "TENTATIVE",
  // "DECLINED") to the organizer, sent at once, stores the answer under the
  // event's UID and shows a toast. True only when the reply was queued;
  // false, with nothing stored, when the message's account is gone, the
  // invitation has no organizer, or the engine refuses the mail (an
  // organizer that is no usable address: the engine's toast says so).
  static bool respond(MailEngine &engine, const Invitation &event, const MailMessage &message, const QString &answer);
  // The same through the application's engine.
  static bool respond(const Invitation &event, const MailMessage &message, const QString &answer);
  // The answer stored for an event, if any.
  static std::optional<QString> savedAnswer(const QString &uid);
};

}  // namespace quirn
