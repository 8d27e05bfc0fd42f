/*
 * Supplies the main-thread object that finished futures are posted through, and turns their stored
 * exceptions into user text or a connection-failure verdict.
 */
#include "engine/future_util.h"

#include <QCoreApplication>

namespace quirn {

// The first caller may be on any thread, so the new object is moved to the application's.
QObject *mainThreadRelay() {
  static QObject *relay = [] {
    auto *r = new QObject();  // lives until the process ends
    if (auto *app = QCoreApplication::instance()) r->moveToThread(app->thread());
    return r;
  }();
  return relay;
}

QString errorText(std::exception_ptr error) { return describe(error, QStringLiteral("The action failed.")); }

bool isConnectionFailure(std::exception_ptr error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const MailNetError &e) {
    return e.kind() == MailNetError::Kind::timeout || e.kind() == MailNetError::Kind::closed;
  } catch (...) {
  }
  // Exceptions of other types are swallowed and count as no connection failure.
  return false;
}

}  // namespace quirn
