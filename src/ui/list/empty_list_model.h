/*
 * Declares the QML object behind the empty list's placeholder: read-only texts, symbol and colour
 * derived on demand from the window state it is given, plus one action that asks for the
 * add-account view.
 */
#pragma once
// What the list shows when it has no rows, following the accounts, the
// engine's synchronisation and the mailbox.

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class MainWindowState;

class EmptyListModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_MOC_INCLUDE("ui/list/main_window_state.h")
  Q_PROPERTY(quirn::MainWindowState *mainState READ mainState WRITE setMainState NOTIFY changed)
  // "noAccount", "fetching" or "mailbox".
  Q_PROPERTY(QString kind READ kind NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
  Q_PROPERTY(bool mascot READ mascot NOTIFY changed)
  Q_PROPERTY(QString glyph READ glyph NOTIFY changed)
  Q_PROPERTY(QColor tint READ tint NOTIFY changed)

 public:
  explicit EmptyListModel(QObject *parent = nullptr);

  MainWindowState *mainState() const { return state_; }
  void setMainState(MainWindowState *state);
  QString kind() const;
  QString title() const;
  QString explanation() const;
  bool mascot() const;
  QString glyph() const;
  QColor tint() const;

  Q_INVOKABLE void addAccount();

 signals:
  void changed();

 private:
  bool fetching() const;

  // Not owned. Null until QML sets it, and the getters then return neutral values; a state that is
  // set must outlive its use here.
  MainWindowState *state_ = nullptr;
  // The connections made for the current state, kept so that a switch can undo exactly these.
  QList<QMetaObject::Connection> watch_;
  // Whether there were accounts at the last check, used to ignore changes that leave the answer
  // the same.
  bool hadAccounts_ = false;
};

}  // namespace quirn
