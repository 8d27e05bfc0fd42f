#pragma once
// The main window's menu commands. They hold nothing of their own: every
// action works on the app state, the engine and the settings, and one whose
// target is missing does nothing (no item is ever disabled). Actions on
// messages take AppState::targetMessages().
//
// Checking for updates and quitting belong to the application; the window
// reaches them through the update checker and the tray's quit request, which
// the application answers with its orderly quit. GUI thread only.

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quirn {

class AppState;
class MailEngine;
class Prefs;

class MailCommands : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The main window's state owns its commands.")
  // Titles of the accounts on Ctrl+2 to Ctrl+9: the first eight.
  Q_PROPERTY(QStringList accountTitles READ accountTitles NOTIFY accountsChanged)
  // 0 panels, 1 wide list, 2 today.
  Q_PROPERTY(int layout READ layout WRITE setLayout NOTIFY layoutChanged)
  // Text is being edited: keys a text field uses for itself (Ctrl+Delete
  // deletes the next word) stay with it. Qt's field does not claim that
  // key before the menus see it.
  Q_PROPERTY(bool typing READ typing NOTIFY typingChanged)

 public:
  static constexpr int kAccountItems = 8;

  MailCommands(AppState &app, MailEngine &engine, Prefs &prefs, QObject *parent = nullptr);

  QStringList accountTitles() const;
  int layout() const;
  void setLayout(int layout);
  bool typing() const { return typing_; }

  // The application's handlers; by default the shared update checker and
  // the tray's quit request.
  void setCheckForUpdates(std::function<void()> handler) { checkForUpdates_ = std::move(handler); }
  void setQuit(std::function<void()> handler) { quit_ = std::move(handler); }

  Q_INVOKABLE void checkForUpdates();
  Q_INVOKABLE void openSettings();
  Q_INVOKABLE void quit();

  Q_INVOKABLE void newMessage();
  Q_INVOKABLE void showPalette();
  Q_INVOKABLE void openAsk();
  Q_INVOKABLE void addAccount();
  Q_INVOKABLE void getNewMail();

  Q_INVOKABLE void reply();
  Q_INVOKABLE void replyAll();
  Q_INVOKABLE void forward();
  Q_INVOKABLE void openInNewWindow();
  Q_INVOKABLE void blockSender();
  Q_INVOKABLE void createRule();
  Q_INVOKABLE void archive();
  Q_INVOKABLE void trash();
  Q_INVOKABLE void markAsSpam();
  Q_INVOKABLE void moveTo();
  Q_INVOKABLE void label();
  Q_INVOKABLE void toggleRead();
  Q_INVOKABLE void star();
  Q_INVOKABLE void snooze();
  Q_INVOKABLE void summarize();
  Q_INVOKABLE void markAllAsRead();

  Q_INVOKABLE void showAllInboxes();
  // The account at that position among the first eight.
  Q_INVOKABLE void showAccount(int index);

 signals:
  void accountsChanged();
  void layoutChanged();
  void typingChanged();

 private:
  void showInbox();

  AppState &app_;
  MailEngine &engine_;
  Prefs &prefs_;
  std::function<void()> checkForUpdates_;
  std::function<void()> quit_;
  bool typing_ = false;
  QStringList titles_;
};

}  // namespace quirn
