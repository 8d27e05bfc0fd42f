#pragma once
// The unread summary sheet: the AI's briefing on the unread conversations
// of all inboxes, loaded once per showing. GUI thread only.

#include "model/mail_records.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class UnreadSummaryModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString text READ text NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)
  // Neither text nor error yet.
  Q_PROPERTY(bool loading READ loading NOTIFY changed)

public:
  explicit UnreadSummaryModel(QObject *parent = nullptr);

  QString text() const { return text_.value_or(QString()); }
  QString error() const { return error_.value_or(QString()); }
  bool loading() const { return !text_ && !error_; }

  // The first 200 conversations of all inboxes that hold unread mail, in
  // list order.
  static QList<MailMessage> unreadOf(const QList<MailMessage> &listed);
  static constexpr int kListed = 200;

  Q_INVOKABLE void load();

signals:
  void changed();

private:
  std::optional<QString> text_;
  std::optional<QString> error_;
  bool loaded_ = false;
};

} // namespace quirn
