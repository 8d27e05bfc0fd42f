#pragma once
// The list's top row: the toolbar's actions (get new mail, mark all as read,
// summarise unread mail, new message) and the inbox filter, whose title and
// badge follow the mailbox, the account filter and the engine's data, and
// whose items are counted when the menu opens.

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class MainWindowState;

class ListToolbarModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_MOC_INCLUDE("ui/list/main_window_state.h")
  Q_PROPERTY(quirn::MainWindowState *mainState READ mainState WRITE setMainState NOTIFY changed)
  Q_PROPERTY(bool filterShown READ filterShown NOTIFY changed)
  Q_PROPERTY(QString filterTitle READ filterTitle NOTIFY changed)
  // Read once per change of its inputs (two filter menus show it) and told
  // only when it differs.
  Q_PROPERTY(QString badgeText READ badgeText NOTIFY changed)

 public:
  explicit ListToolbarModel(QObject *parent = nullptr);

  MainWindowState *mainState() const { return state_; }
  void setMainState(MainWindowState *state);
  bool filterShown() const;
  QString filterTitle() const;
  QString badgeText() const { return badge_; }

  // {text, checked} of each item, a divider as {divider: true}; counted now.
  Q_INVOKABLE QVariantList filterItems() const;
  // The item at that position of filterItems().
  Q_INVOKABLE void chooseFilter(int item);
  Q_INVOKABLE void markAllRead();
  Q_INVOKABLE void summarize();
  Q_INVOKABLE void compose();

 signals:
  void changed();

 private:
  QString readBadge() const;
  // Tells a change of the mailbox, the account filter or the setting.
  void inputsChanged();
  // A store change can alter only the badge's count.
  void onRevision();

  MainWindowState *state_ = nullptr;
  QString badge_;
  QList<QMetaObject::Connection> watch_;
};

}  // namespace quirn
