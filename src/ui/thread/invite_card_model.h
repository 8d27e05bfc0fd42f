#pragma once
// The invitation card's texts and its three answers, for an invitation and
// the message that carries it as its creator hands them over (the thread
// header's `invitation` and `invitationMessage`). The card parses and
// queries nothing. GUI thread.

#include "model/invitation.h"
#include "model/mail_records.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quirn {

class MailEngine;

class InviteCardModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // An Invitation and a MailMessage in a variant; anything else shows no card.
  Q_PROPERTY(QVariant event READ event WRITE setEvent NOTIFY changed)
  Q_PROPERTY(QVariant message READ message WRITE setMessage NOTIFY changed)
  Q_PROPERTY(bool valid READ valid NOTIFY changed)
  // The badge: abbreviated month in capitals (empty without a start), the
  // day of the month ("?" without a start).
  Q_PROPERTY(QString monthText READ monthText NOTIFY changed)
  Q_PROPERTY(QString dayText READ dayText NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  // Empty without a start.
  Q_PROPERTY(QString timeText READ timeText NOTIFY changed)
  // Empty when absent or empty.
  Q_PROPERTY(QString location READ location NOTIFY changed)
  // "Organizer: " and a name or address; empty without an organizer.
  Q_PROPERTY(QString organizerText READ organizerText NOTIFY changed)
  // The label of this card's answer, else of the stored one; empty when
  // the buttons are to show.
  Q_PROPERTY(QString answeredText READ answeredText NOTIFY changed)

 public:
  explicit InviteCardModel(QObject *parent = nullptr);

  QVariant event() const;
  void setEvent(const QVariant &event);
  QVariant message() const;
  void setMessage(const QVariant &message);
  // The engine answers go through; the shared one unless set.
  void setEngine(MailEngine *engine) { engine_ = engine; }

  bool valid() const { return event_.has_value() && message_.has_value(); }
  QString monthText() const;
  QString dayText() const;
  QString title() const;
  QString timeText() const;
  QString location() const;
  QString organizerText() const;
  QString answeredText() const;

  // "ACCEPTED", "TENTATIVE" or "DECLINED"; true when the reply was queued,
  // and the card then shows the answer line.
  Q_INVOKABLE bool respond(const QString &answer);

 signals:
  void changed();

 private:
  std::optional<QDateTime> localStart() const;

  std::optional<Invitation> event_;
  std::optional<MailMessage> message_;
  std::optional<QString> answered_;
  MailEngine *engine_ = nullptr;
};

}  // namespace quirn
