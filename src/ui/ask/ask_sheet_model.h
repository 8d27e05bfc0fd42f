#pragma once
// The Ask sheet: one question about the stored mail and its answer with the
// messages it cites. Made afresh each time the sheet is shown. GUI thread
// only.

#include "model/mail_records.h"

#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class AskSheetModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString question READ question WRITE setQuestion NOTIFY questionChanged)
  Q_PROPERTY(QString answer READ answer NOTIFY answerChanged)
  Q_PROPERTY(bool hasAnswer READ hasAnswer NOTIFY answerChanged)
  Q_PROPERTY(QVariantList sources READ sourceRows NOTIFY answerChanged)
  Q_PROPERTY(QString error READ error NOTIFY errorChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(bool talking READ talking NOTIFY talkingChanged)
  Q_PROPERTY(QString mood READ mood NOTIFY moodChanged)
  Q_PROPERTY(QString providerTitle READ providerTitle NOTIFY providerChanged)
  Q_PROPERTY(QString footer READ footer NOTIFY providerChanged)
  Q_PROPERTY(bool dictationAvailable READ dictationAvailable CONSTANT)

public:
  explicit AskSheetModel(QObject *parent = nullptr);

  QString question() const { return question_; }
  void setQuestion(const QString &text);
  QString answer() const { return answer_.value_or(QString()); }
  bool hasAnswer() const { return answer_.has_value(); }
  QVariantList sourceRows() const;
  const QList<MailMessage> &sources() const { return sources_; }
  QString error() const { return error_; }
  bool busy() const { return busy_; }
  bool talking() const { return talking_; }
  QString mood() const;
  QString providerTitle() const;
  QString footer() const;
  bool dictationAvailable() const;

  // Asks the question: ignored when blank or while an answer is awaited.
  Q_INVOKABLE bool submit();
  // Dismisses the sheet, then opens source `number` (from 1).
  Q_INVOKABLE void openSource(int number);
  Q_INVOKABLE void dictate();

signals:
  void questionChanged();
  void answerChanged();
  void errorChanged();
  void busyChanged();
  void talkingChanged();
  void moodChanged();
  void providerChanged();
  void focusRequested();
  // The sheet should close.
  void dismissRequested();

private:
  void setError(const QString &text);
  void setBusy(bool busy);
  void setTalking(bool talking);

  QString question_;
  std::optional<QString> answer_;
  QList<MailMessage> sources_;
  QString error_;
  bool busy_ = false;
  bool talking_ = false;
  QTimer talkTimer_;
};

} // namespace quirn
