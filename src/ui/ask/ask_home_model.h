#pragma once
// The Ask page's conversation: one turn per question, answered by
// AIClient::askMail. GUI thread only.

#include "model/mail_records.h"

#include <QAbstractListModel>
#include <QList>
#include <QTimer>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class AskHomeModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString input READ input WRITE setInput NOTIFY inputChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(bool talking READ talking NOTIFY talkingChanged)
  Q_PROPERTY(int turnCount READ turnCount NOTIFY turnCountChanged)
  Q_PROPERTY(QString caption READ caption NOTIFY captionChanged)
  Q_PROPERTY(bool dictationAvailable READ dictationAvailable CONSTANT)
  Q_PROPERTY(int shownSources READ shownSources CONSTANT)

public:
  enum Role { IDRole = Qt::UserRole + 1, QuestionRole, AnswerRole, ErrorRole, StateRole, SourcesRole, LastRole };

  struct Turn {
    QUuid id;
    QString question;
    std::optional<QString> answer;
    // The listed sources (at most kShownSources), with only what their rows
    // and opening need.
    QList<MailMessage> sources;
    std::optional<QString> error;
  };

  explicit AskHomeModel(QObject *parent = nullptr);
  ~AskHomeModel() override;

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  QString input() const { return input_; }
  void setInput(const QString &text);
  bool busy() const { return busy_; }
  bool talking() const { return talking_; }
  int turnCount() const { return int(turns_.size()); }
  QString caption() const;
  bool dictationAvailable() const;
  const QList<Turn> &turns() const { return turns_; }

  // Sends the input as a new question: ignored when blank or while busy.
  // False when ignored. (The item model's own submit has nothing to write.)
  bool submit() override;
  Q_INVOKABLE void askSample(const QString &text);
  // Empties the conversation and the field; a question still with the AI
  // goes on, and its answer is dropped.
  Q_INVOKABLE void newChat();
  // Opens source `number` (from 1) of turn `row` in the main window.
  Q_INVOKABLE void openSource(int row, int number);
  Q_INVOKABLE void dictate();

  // At most this many cited messages are listed under an answer.
  static constexpr int kShownSources = 4;
  int shownSources() const { return kShownSources; }

signals:
  void inputChanged();
  void busyChanged();
  void talkingChanged();
  void turnCountChanged();
  void captionChanged();
  // The input field should take the keyboard focus.
  void focusRequested();
  // The last turn's answer or error arrived (the page scrolls to it).
  void lastTurnChanged();

private:
  void finish(const QUuid &id, const std::optional<QString> &answer, const QList<MailMessage> &sources,
              const QString &error);
  int rowOf(const QUuid &id) const;
  void setBusy(bool busy);
  void setTalking(bool talking);

  QList<Turn> turns_;
  QString input_;
  bool busy_ = false;
  bool talking_ = false;
  // Owned here, so a talk that outlives the page never fires.
  QTimer talkTimer_;
};

} // namespace quirn
