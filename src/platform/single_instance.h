#pragma once
// One running copy per session: the first quirn owns a name on the session
// bus; a later one hands its arguments to the owner and exits before it opens
// the store or starts the engine.

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include "platform/intents_adaptor.h"

namespace quirn {

class SingleInstance : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.quirn.Quirn.Application")

 public:
  static constexpr const char *kService = "org.quirn.Quirn.Application";
  static constexpr const char *kPath = "/org/quirn/Quirn";
  static constexpr const char *kInterface = "org.quirn.Quirn.Application";
  // The owner answers once its event loop runs, which on a large store can
  // be seconds after it took the name: a later copy waits this long for it.
  static constexpr int kHandOverTimeoutMs = 120000;

  // owner: this copy took the name. handedOver: the owner took the
  // arguments. alone: there is no session bus. unanswered: a copy owns the
  // name but did not take the arguments; this one must not run.
  enum class Role { owner, handedOver, alone, unanswered };

  explicit SingleInstance(QDBusConnection bus, QObject *parent = nullptr);

  // Claims the name. When another copy owns it, sends it `arguments` and
  // waits for its answer (up to `handOverTimeoutMs`); when that copy quits
  // meanwhile, tries to claim the name again.
  Role claim(const QStringList &arguments, int handOverTimeoutMs = kHandOverTimeoutMs);

  // Gives the name up, so that a copy started next becomes the owner
  // rather than handing over to this one, which is about to end.
  void release();

  // Why the last claim ended unanswered, for the message to the user.
  const QString &lastError() const { return lastError_; }

  // The intents interface on this copy's object, exported with it.
  IntentsAdaptor &intents() { return *intents_; }

 public slots:
  // Called by a later copy over the bus: its command-line arguments.
  Q_SCRIPTABLE void Open(const QStringList &arguments);

 signals:
  void openRequested(const QStringList &arguments);

 private:
  QDBusConnection bus_;
  IntentsAdaptor *intents_;
  QString lastError_;
};

}  // namespace quirn
