#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

namespace quirn {

// Hears when the desktop keyring may have become usable again: the Secret
// Service appearing on the session bus, or a change of its collections (an
// unlock is one). Each such event is checked against Keychain's backend,
// a burst of them once; `becameAvailable` is emitted when the keyring went
// from unusable to usable. Lives on the GUI thread.
class KeychainWatcher : public QObject {
  Q_OBJECT
public:
  explicit KeychainWatcher(QDBusConnection bus, QObject *parent = nullptr);

  bool available() const { return available_; }

signals:
  void becameAvailable();

private slots:
  void somethingChanged();

private:
  void recheck();

  QDBusConnection bus_;
  QTimer settle_;
  bool available_ = false;
};

} // namespace quirn
