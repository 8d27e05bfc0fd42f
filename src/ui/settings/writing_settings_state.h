#pragma once
// The Writing tab's own state: the sending settings as numbers, the
// template rows, and the template editor's working copy, which reaches the
// stored list only on Save. GUI thread.

#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class WritingSettingsState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int undoSendIndex READ undoSendIndex WRITE setUndoSendIndex NOTIFY undoSendChanged)
  Q_PROPERTY(QStringList undoSendTitles READ undoSendTitles CONSTANT)
  Q_PROPERTY(int reminderDays READ reminderDays WRITE setReminderDays NOTIFY reminderDaysChanged)
  // [{id, name}] in the stored order.
  Q_PROPERTY(QVariantList templates READ templates NOTIFY templatesChanged)
  // The editor sheet is up exactly while it holds a template.
  Q_PROPERTY(bool editorOpen READ editorOpen NOTIFY editorChanged)
  Q_PROPERTY(QString editorName READ editorName NOTIFY editorChanged)
  Q_PROPERTY(QString editorSubject READ editorSubject NOTIFY editorChanged)
  Q_PROPERTY(QString editorBody READ editorBody NOTIFY editorChanged)
 public:
  explicit WritingSettingsState(QObject *parent = nullptr);

  static QStringList undoSendTitles();
  int undoSendIndex() const;
  void setUndoSendIndex(int index);
  int reminderDays() const;
  void setReminderDays(int days);
  QVariantList templates() const;

  bool editorOpen() const { return editing_.has_value(); }
  QString editorName() const { return editing_ ? editing_->name : QString(); }
  QString editorSubject() const { return editing_ ? editing_->subject : QString(); }
  QString editorBody() const { return editing_ ? editing_->body : QString(); }

  // A new template in the editor; it joins the list only when saved.
  Q_INVOKABLE void newTemplate();
  Q_INVOKABLE void edit(const QString &id);
  Q_INVOKABLE void remove(const QString &id);
  // Replaces the template with the copy's id in place, else appends it.
  Q_INVOKABLE void save(const QString &name, const QString &subject, const QString &body);
  Q_INVOKABLE void closeEditor();

 signals:
  void undoSendChanged();
  void reminderDaysChanged();
  void templatesChanged();
  void editorChanged();

 private:
  struct Draft {
    QUuid id;
    QString name, subject, body;
  };
  std::optional<Draft> editing_;
};

}  // namespace quirn
