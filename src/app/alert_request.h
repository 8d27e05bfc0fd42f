#pragma once
// One modal alert for AlertWindow.qml: what it says, its buttons from left to
// right (the first the default), and who hears which was pressed.

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quirn {

class AlertRequest : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("An alert is given its request.")
  Q_PROPERTY(QString message READ message CONSTANT)
  Q_PROPERTY(QString informativeText READ informativeText CONSTANT)
  Q_PROPERTY(QStringList buttons READ buttons CONSTANT)
  Q_PROPERTY(bool warning READ warning CONSTANT)
 public:
  AlertRequest(QString message, QString informativeText, QStringList buttons, bool warning,
               std::function<void(int)> answered, QObject *parent = nullptr)
      : QObject(parent), message_(std::move(message)), informativeText_(std::move(informativeText)),
        buttons_(std::move(buttons)), warning_(warning), answered_(std::move(answered)) {}

  QString message() const { return message_; }
  QString informativeText() const { return informativeText_; }
  QStringList buttons() const { return buttons_; }
  bool warning() const { return warning_; }

  // The button pressed (closing the window counts as the last one); only the
  // first answer counts.
  Q_INVOKABLE void answer(int index) {
    if (!answered_) return;
    auto answered = std::move(answered_);
    answered_ = nullptr;
    answered(index);
  }

 private:
  QString message_, informativeText_;
  QStringList buttons_;
  bool warning_;
  std::function<void(int)> answered_;
};

}  // namespace quirn
