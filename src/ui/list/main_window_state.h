#pragma once
// The main window's view state for QML: which panes show, the list's header,
// rows and selection. It keeps no mail of its
// own: it asks the engine again on each revision and acts through AppState
// and the engine.

#include "ui/list/list_logic.h"
#include "ui/list/mail_commands.h"
#include "ui/list/message_list_model.h"
#include "ui/list/swipe_tracker.h"
#include "ui/thread/thread_services.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quirn {

class AppState;
class MailEngine;
class Prefs;

class MainWindowState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The main window makes its own state.")
  Q_PROPERTY(quirn::MessageListModel *rows READ rows CONSTANT)
  Q_PROPERTY(quirn::SwipeTracker *swipe READ swipe CONSTANT)
  Q_PROPERTY(quirn::MailCommands *commands READ commands CONSTANT)
  // The reading pane's thread view works on this window's engine and state.
  Q_PROPERTY(quirn::ThreadServices *threadServices READ threadServices CONSTANT)
  Q_PROPERTY(QString layout READ layout NOTIFY layoutChanged)
  Q_PROPERTY(double paneWidth READ paneWidth WRITE setPaneWidth NOTIFY layoutChanged)
  Q_PROPERTY(QString pane READ pane NOTIFY layoutChanged)
  Q_PROPERTY(bool wideRows READ wideRows NOTIFY layoutChanged)
  Q_PROPERTY(bool greeting READ greeting NOTIFY layoutChanged)
  Q_PROPERTY(double listWidth READ listWidth NOTIFY layoutChanged)
  Q_PROPERTY(double readerWidth READ readerWidth NOTIFY layoutChanged)
  Q_PROPERTY(QString readerKind READ readerKind NOTIFY layoutChanged)
  Q_PROPERTY(QString dashboardTitle READ dashboardTitle NOTIFY layoutChanged)
  Q_PROPERTY(QString title READ title NOTIFY headerChanged)
  Q_PROPERTY(QString counts READ counts NOTIFY headerChanged)
  Q_PROPERTY(QString greetingText READ greetingText NOTIFY headerChanged)
  Q_PROPERTY(int selectionCount READ selectionCount NOTIFY selectionChanged)
  Q_PROPERTY(int currentIndex READ currentIndex NOTIFY selectionChanged)
  Q_PROPERTY(QString currentSubject READ currentSubject NOTIFY selectionChanged)
  Q_PROPERTY(QString currentThreadID READ currentThreadID NOTIFY selectionChanged)
  Q_PROPERTY(int density READ density NOTIFY densityChanged)
  Q_PROPERTY(QString toastText READ toastText NOTIFY toastChanged)
  Q_PROPERTY(QString toastGlyph READ toastGlyph NOTIFY toastChanged)
  Q_PROPERTY(bool toastUndoable READ toastUndoable NOTIFY toastChanged)
  Q_PROPERTY(bool hasToast READ hasToast NOTIFY toastChanged)
  Q_PROPERTY(QString toastID READ toastID NOTIFY toastChanged)
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
  Q_PROPERTY(double lastRefreshMs READ lastRefreshMs NOTIFY headerChanged)

 public:
  MainWindowState(AppState &app, MailEngine &engine, Prefs &prefs, QObject *parent = nullptr);

  MessageListModel *rows() { return &model_; }
  ThreadServices *threadServices() { return &threadServices_; }
  AppState &app() const { return app_; }
  MailEngine &engine() const { return engine_; }
  Prefs &prefs() const { return prefs_; }
  MessageListModel &model() { return model_; }
  SwipeTracker *swipe() { return &swipe_; }
  MailCommands *commands() { return &commands_; }

  QString layout() const;
  double paneWidth() const { return paneWidth_; }
  void setPaneWidth(double w);
  QString pane() const;
  bool wideRows() const { return choice().wideRows; }
  bool greeting() const { return choice().greeting; }
  double listWidth() const { return choice().listWidth; }
  double readerWidth() const { return choice().readerWidth; }
  QString readerKind() const;
  QString dashboardTitle() const;
  QString title() const { return title_; }
  QString counts() const { return counts_; }
  QString greetingText() const;
  int selectionCount() const;
  int currentIndex() const;
  QString currentSubject() const;
  // The conversation of the current message; "" without one.
  QString currentThreadID() const;
  int density() const;
  QString toastText() const;
  QString toastGlyph() const;
  bool toastUndoable() const;
  bool hasToast() const;
  QString toastID() const;
  bool refreshing() const;
  double lastRefreshMs() const { return lastRefreshMs_; }
  // Of that, the time spent in the engine's and the store's queries.
  double lastQueryMs() const { return lastQueryMs_; }

  // Qt::KeyboardModifiers of the click: Ctrl toggles, Shift extends.
  Q_INVOKABLE void clickRow(int row, int modifiers);
  // Up, Down and Escape on the focused list; true when the key was used.
  Q_INVOKABLE bool listKey(int key);
  Q_INVOKABLE void back();
  // A hovered row's button: archive and trash first take the row out of
  // the selection; read, star and snooze act on it alone.
  Q_INVOKABLE void hoverAction(int row, const QString &action);
  // A swipe that ended past its threshold: the action set for its
  // direction, on the message when it is still listed.
  void performSwipe(const QString &id, bool left);
  Q_INVOKABLE void closeToast();
  Q_INVOKABLE void undo();
  Q_INVOKABLE void refreshMail();

  // Queries the engine again (called on each revision and mailbox change).
  Q_INVOKABLE void reload();

 signals:
  void layoutChanged();
  void headerChanged();
  void selectionChanged();
  void densityChanged();
  void toastChanged();
  void refreshingChanged();
  // Keyboard focus to the list (after the way back from a conversation).
  void focusListRequested();

 private:
  ListLogic::PaneChoice choice() const;
  bool hasCurrent() const;
  void onSelection();

  AppState &app_;
  MailEngine &engine_;
  Prefs &prefs_;
  ThreadServices threadServices_{engine_, app_};
  MessageListModel model_;
  SwipeTracker swipe_;
  MailCommands commands_;
  double paneWidth_ = 0;
  QString title_;
  QString counts_;
  std::optional<QString> anchor_;
  double lastRefreshMs_ = 0;
  double lastQueryMs_ = 0;
};

}  // namespace quirn
