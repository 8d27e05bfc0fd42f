#pragma once
// The label picker's rows: the stored labels by name, then the user folders
// of the targets' Gmail accounts that no label names (Gmail shows labels as
// folders). A row is checked when every message of every target's
// conversation carries it. Clicking toggles it on the targets; Add stores a
// label (or recolours one) and puts it on them; Delete Label forgets the
// label but leaves it on the messages. However the picker closes, the
// targets are cleared.

#include "model/mail_records.h"

#include <QAbstractListModel>
#include <QColor>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class MainWindowState;

class LabelPickerModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_MOC_INCLUDE("ui/list/main_window_state.h")
  Q_PROPERTY(quirn::MainWindowState *mainState READ mainState WRITE setMainState NOTIFY shownChanged)
  Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
  Q_PROPERTY(QString newName READ newName WRITE setNewName NOTIFY newNameChanged)
  Q_PROPERTY(QColor newColor READ newColor WRITE setNewColor NOTIFY newColorChanged)
  Q_PROPERTY(bool canAdd READ canAdd NOTIFY newNameChanged)
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  // The tint of a folder row (not stored) is the view's secondary colour.
  enum Role { NameRole = Qt::UserRole + 1, TintRole, CheckedRole, StoredRole };

  explicit LabelPickerModel(QObject *parent = nullptr);

  MainWindowState *mainState() const { return state_; }
  void setMainState(MainWindowState *state);
  bool shown() const;
  QString newName() const { return newName_; }
  void setNewName(const QString &name);
  QColor newColor() const { return newColor_; }
  void setNewColor(const QColor &color);
  bool canAdd() const { return !newName_.trimmed().isEmpty(); }
  int count() const { return int(rows_.size()); }

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Reads the labels and the targets' conversations afresh (when the
  // picker opens).
  Q_INVOKABLE void prepare();
  Q_INVOKABLE void toggle(int row);
  Q_INVOKABLE void addLabel();
  Q_INVOKABLE void deleteLabel(int row);
  Q_INVOKABLE void closed();

 signals:
  void shownChanged();
  void newNameChanged();
  void newColorChanged();
  void countChanged();

 private:
  struct Row {
    QString name;
    QColor tint;
    bool stored = true;
    bool checked = false;
  };
  QList<MailMessage> targets() const;
  void readConversations();
  void rebuild();

  MainWindowState *state_ = nullptr;
  QList<QMetaObject::Connection> watch_;
  QList<Row> rows_;
  QList<QList<MailMessage>> conversations_;
  QString newName_;
  QColor newColor_;
};

}  // namespace quirn
