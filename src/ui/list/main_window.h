#pragma once
// The main window: its QML engine, the view state it shows, and the window
// itself (identifier "main").

#include <QObject>
#include <QQmlApplicationEngine>

#include <memory>

class QQuickWindow;

namespace quirn {

class AppState;
class MailEngine;
class MainWindowState;
class Prefs;
class SidebarState;
class ThemeBridge;

class MainWindow : public QObject {
  Q_OBJECT
 public:
  MainWindow(AppState &app, MailEngine &engine, Prefs &prefs, QObject *parent = nullptr);
  ~MainWindow() override;

  // Loads and shows the window; false when the QML failed to load.
  bool open();
  QQuickWindow *window() const;
  MainWindowState &state() { return *state_; }
  SidebarState &sidebar() { return *sidebar_; }
  // The shared theme the window is drawn with.
  ThemeBridge &theme();
  QQmlApplicationEngine &qml() { return qml_; }

 private:
  std::unique_ptr<MainWindowState> state_;
  std::unique_ptr<SidebarState> sidebar_;
  QQmlApplicationEngine qml_;
};

}  // namespace quirn
