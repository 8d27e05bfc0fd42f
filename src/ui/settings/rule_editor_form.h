#pragma once
// The rule sheet's state: one rule's test and actions, edited on a copy and
// stored only by Save (optionally applied at once to the inbox) or removed
// by Delete Rule.

#include "model/mail_records.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class MailEngine;

class RuleEditorForm : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
  Q_PROPERTY(int field READ field WRITE setField NOTIFY changed)
  Q_PROPERTY(QString contains READ contains WRITE setContains NOTIFY changed)
  Q_PROPERTY(QString labelText READ labelText WRITE setLabelText NOTIFY changed)
  // -1 leave as is, 0 Important, 1 Other.
  Q_PROPERTY(int categoryChoice READ categoryChoice WRITE setCategoryChoice NOTIFY changed)
  Q_PROPERTY(bool markRead READ markRead WRITE setMarkRead NOTIFY changed)
  Q_PROPERTY(bool star READ star WRITE setStar NOTIFY changed)
  Q_PROPERTY(bool archive READ archive WRITE setArchive NOTIFY changed)
  Q_PROPERTY(bool trash READ trash WRITE setTrash NOTIFY changed)
  Q_PROPERTY(bool runNow READ runNow WRITE setRunNow NOTIFY changed)
  Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
  Q_PROPERTY(bool isStored READ isStored NOTIFY storedChanged)
  Q_PROPERTY(QString error READ error NOTIFY changed)
  Q_PROPERTY(QStringList fieldTitles READ fieldTitles CONSTANT)

 public:
  static QString fieldTitle(MailRule::Field field);
  // A rule as "New Rule…" makes it: nothing to test yet, no actions, on.
  static MailRule blankRule();

  // Over the application's engine.
  explicit RuleEditorForm(QObject *parent = nullptr);
  explicit RuleEditorForm(MailEngine &engine, QObject *parent = nullptr);

  // Starts over from a rule: its label and category into the choices, and
  // "apply now" on.
  void setRule(const MailRule &rule);
  const MailRule &rule() const { return rule_; }
  // The main window's draft (AppState::ruleDraft), or a blank rule.
  Q_INVOKABLE void loadDraft();
  // The stored rule with this id, or a blank one (the rules tab's Edit…).
  Q_INVOKABLE void loadStored(const QString &id);

  QString name() const { return rule_.name; }
  void setName(const QString &v);
  int field() const { return static_cast<int>(rule_.field); }
  void setField(int v);
  QString contains() const { return rule_.contains; }
  void setContains(const QString &v);
  QString labelText() const { return labelText_; }
  void setLabelText(const QString &v);
  int categoryChoice() const { return categoryChoice_; }
  void setCategoryChoice(int v);
  bool markRead() const { return rule_.markRead; }
  void setMarkRead(bool v);
  bool star() const { return rule_.star; }
  void setStar(bool v);
  bool archive() const { return rule_.archive; }
  void setArchive(bool v);
  bool trash() const { return rule_.trash; }
  void setTrash(bool v);
  bool runNow() const { return runNow_; }
  void setRunNow(bool v);
  bool canSave() const { return !rule_.contains.trimmed().isEmpty(); }
  bool isStored() const;
  QString error() const { return error_; }
  QStringList fieldTitles() const;

  // Stores the rule (and a new label), applies it when asked, and closes;
  // a label the engine refuses is shown and nothing is stored.
  Q_INVOKABLE void save();
  Q_INVOKABLE void remove();
  Q_INVOKABLE void cancel();

 signals:
  void changed();
  void storedChanged();
  void closed();

 private:
  MailEngine &engine_;
  MailRule rule_ = blankRule();
  QString labelText_;
  int categoryChoice_ = -1;
  bool runNow_ = true;
  QString error_;
};

}  // namespace quirn
