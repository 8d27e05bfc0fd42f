#pragma once
// The sheets the app state asks for with a target (label, rule) whose
// views are still stand-ins: each shows while its target is set, and closing
// it clears the target, so that nothing stays asked for once it is gone.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class MainWindowState;

class PickerTargets : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(quirn::MainWindowState *mainState READ mainState WRITE setMainState NOTIFY changed)
  Q_PROPERTY(bool label READ label NOTIFY changed)
  Q_PROPERTY(bool rule READ rule NOTIFY changed)

 public:
  explicit PickerTargets(QObject *parent = nullptr);

  MainWindowState *mainState() const { return state_; }
  void setMainState(MainWindowState *state);
  bool label() const;
  bool rule() const;

  Q_INVOKABLE void clearLabel();
  Q_INVOKABLE void clearRule();

 signals:
  void changed();

 private:
  MainWindowState *state_ = nullptr;
  QList<QMetaObject::Connection> watch_;
};

}  // namespace quirn
