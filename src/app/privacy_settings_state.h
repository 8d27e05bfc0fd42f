#pragma once
// The Privacy tab's own state: the space mail takes (measured on a worker
// when the tab is made and after Free Up Space, which also runs there), the
// removal of trusted senders, and showing the data folder in the file
// manager. GUI thread.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class PrivacySettingsState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The figure for "Stored on this computer"; empty until measured.
  Q_PROPERTY(QString usedText READ usedText NOTIFY usedChanged)
  Q_PROPERTY(qint64 used READ used NOTIFY usedChanged)
  // A measurement or a trim is running.
  Q_PROPERTY(bool busy READ busy NOTIFY usedChanged)
 public:
  explicit PrivacySettingsState(QObject *parent = nullptr);
  ~PrivacySettingsState() override;

  QString usedText() const { return usedText_; }
  qint64 used() const { return used_; }
  bool busy() const { return busy_; }

  // Every entry equal to `address` (exactly) leaves the list.
  Q_INVOKABLE void removeTrustedSender(const QString &address);
  Q_INVOKABLE void freeUpSpace();
  Q_INVOKABLE void showInFiles();

  // The bus whose file manager is asked; the session bus unless set.
  static void setBus(const QDBusConnection &bus);

 signals:
  void usedChanged();

 private:
  void measure(bool trimFirst);

  qint64 used_ = 0;
  QString usedText_;
  bool busy_ = false;
};

}  // namespace quirn
