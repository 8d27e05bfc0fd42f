#pragma once
// What a thread view works on, handed down by its host: the engine and the
// application state of the window that shows it (tests build windows over
// their own engine).

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class AppState;
class MailEngine;

class ThreadServices : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("A thread view's services come from its host.")

 public:
  ThreadServices(MailEngine &engine, AppState &app, QObject *parent = nullptr)
      : QObject(parent), engine_(engine), app_(app) {}

  MailEngine &engine() const { return engine_; }
  AppState &app() const { return app_; }

 private:
  MailEngine &engine_;
  AppState &app_;
};

}  // namespace quirn
