#pragma once
// What the main window's banner says about the account list: why
// accounts.json could not be read (and so why no accounts show and none can
// be added), or why a change to it could not be saved.

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>

namespace quirn {

class AccountStore;

class AccountListNotice : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The banner is given its notice.")
  Q_PROPERTY(QString text READ text NOTIFY changed)
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
 public:
  explicit AccountListNotice(AccountStore &accounts, QObject *parent = nullptr);

  const QString &text() const { return text_; }
  bool shown() const { return shown_; }
  // Hides the banner until the next failure.
  Q_INVOKABLE void dismiss();

 signals:
  void changed();

 private:
  void show(const QString &text);

  QString text_;
  bool shown_ = false;
};

}  // namespace quirn
