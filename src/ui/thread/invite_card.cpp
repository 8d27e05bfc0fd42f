/*
 * Composes the mail that answers an invitation, queues it and then records the answer. respond()
 * gives up early when the message's account or the organizer is missing, and uses one address and
 * one point in time for the mail and its calendar part. The answer is stored and the toast shown
 * only after the engine has accepted the mail, so a refused reply leaves no trace in the
 * preferences. savedAnswer() reads the same map back by event UID.
 */
#include "ui/thread/invite_card.h"

#include "engine/mail_engine.h"
#include "protocols/message_builder.h"
#include "settings/prefs.h"
#include "ui/compose/body_helpers.h"
#include "ui/compose/draft_builders.h"

#include <QUuid>

#include <algorithm>

namespace quirn {

namespace {

// Supplies the words after "has" in the reply's sentence: the label "Declined" becomes "declined",
// as in "has declined your invitation to".
QString verbFor(const QString &answer, const QString &label) {
  // "has tentative" is no verb phrase.
  if (answer == QLatin1String("TENTATIVE")) return QStringLiteral("tentatively accepted");
  return label.toLower();
}

}  // namespace

bool InviteCard::respond(MailEngine &engine, const Invitation &event, const MailMessage &message,
                         const QString &answer) {
  const QList<Account> accounts = engine.accounts();
  const auto account =
      std::find_if(accounts.begin(), accounts.end(), [&](const Account &a) { return a.id == message.account; });
  if (account == accounts.end() || !event.organizer) return false;

  // The label is for people to read, in the subject, text and toast; the calendar reply and the
  // stored map take the raw answer.
  const QString label = Invitation::answerLabel(answer).value_or(QStringLiteral("Declined"));
  const QString fromAddress = replyFromAddress(message, *account);
  const QDateTime now = engine.clock().now();

  MessageBuilder b;
  b.from = Address{account->displayName, fromAddress};
  b.to = {*event.organizer};
  b.subject = label + QStringLiteral(": ") + event.summary;
  const QString who = account->displayName.isEmpty() ? fromAddress : account->displayName;
  b.text = who + QStringLiteral(" has ") + verbFor(answer, label) + QStringLiteral(" your invitation to ") +
           event.summary + QStringLiteral(".");
  // Places the reply in the invitation's thread: a message c with references a, b gives the
  // references a, b, c. Without a message id there is nothing to point to, and both fields are
  // left alone.
  if (!message.messageID.isEmpty()) {
    b.inReplyTo = message.messageID;
    b.references = message.references;
    b.references << message.messageID;
  }
  b.messageID = QStringLiteral("<") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower() +
                QStringLiteral("@") + QString::fromLatin1(kFallbackMessageIDDomain) + QStringLiteral(">");
  b.date = now;
  b.calendarReply = event.replyCalendar(answer, account->displayName, fromAddress, now);
  if (!engine.send(*account, b, now, false, message)) return false;

  // The whole map is read, changed and written back, so answers to other events stay; answering
  // the same event again replaces its entry.
  StringMap answers = Prefs::shared().rsvpAnswers();
  answers.insert(event.uid, answer);
  Prefs::shared().setRSVPAnswers(answers);
  engine.showToast(QStringLiteral("Replied ") + label + QStringLiteral(" to \u201C") + event.summary +
                       QStringLiteral("\u201D"),
                   QStringLiteral("calendar.badge.checkmark"), false, 3);
  return true;
}

bool InviteCard::respond(const Invitation &event, const MailMessage &message, const QString &answer) {
  return respond(MailEngine::shared(), event, message, answer);
}

std::optional<QString> InviteCard::savedAnswer(const QString &uid) {
  const StringMap answers = Prefs::shared().rsvpAnswers();
  const auto it = answers.constFind(uid);
  if (it == answers.constEnd()) return std::nullopt;
  return *it;
}

}  // namespace quirn
