#pragma once
// Hands the opening of windows to AppState, so that code outside the views
// (menus, the delegate, notifications) can open them: the main window
// ("main"), the settings window, and conversation windows ("thread"), one per
// thread id. The callbacks are bound once the main window has appeared and
// again each time it is shown; until then they are absent.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>

class QQmlContext;
class QQmlEngine;

namespace quirn {

class AppState;
class MailEngine;

class WindowOpener : public QObject {
  Q_OBJECT
 public:
  // The windows are made in `qml` with `context` (theme, shell and scene).
  WindowOpener(QQmlEngine &qml, QQmlContext *context, QQuickWindow *mainWindow, AppState &app, MailEngine &engine,
               QObject *parent = nullptr);
  // Unbinds the callbacks: AppState outlives this object.
  ~WindowOpener() override;

  void openMainWindow();
  void openSettings();
  // A second request for the same thread brings its window forward.
  void openThreadWindow(const QString &threadID);

  QQuickWindow *threadWindow(const QString &threadID) const;
  int threadWindowCount() const;
  QQuickWindow *settingsWindow() const { return settings_; }

  // A window of ours from its QML file, or nullptr (logged) when the file
  // did not load. It is deleted once hidden.
  QQuickWindow *create(const QString &url, const QVariantMap &properties);

 private:
  void bind();

  QQmlEngine &qml_;
  QQmlContext *context_;
  QPointer<QQuickWindow> main_;
  AppState &app_;
  MailEngine &engine_;
  QHash<QString, QPointer<QQuickWindow>> threads_;
  QPointer<QQuickWindow> settings_;
};

}  // namespace quirn
