#pragma once
// Futures of server work finishing on another thread, brought back to the
// engine's thread.

#include "protocols/mail_net_error.h"

#include <QFuture>
#include <QObject>
#include <QPromise>

#include <exception>
#include <functional>

namespace quirn {

// done(nullptr) on success, done(error) on failure, on the receiver's thread.
// A future given up without a result (its promise dropped) counts as a
// closed connection.
inline void whenFinished(QFuture<void> future, QObject *receiver, std::function<void(std::exception_ptr)> done) {
  future.then(receiver, [done = std::move(done)](QFuture<void> f) {
    try {
      f.waitForFinished();
      if (f.isCanceled()) throw MailNetError::closed();
    } catch (...) {
      done(std::current_exception());
      return;
    }
    done(nullptr);
  });
}

template <class T, class E>
QFuture<T> failedFuture(const E &error) {
  QPromise<T> p;
  p.start();
  p.setException(std::make_exception_ptr(error));
  p.finish();
  return p.future();
}

// The user text of a failure.
QString errorText(std::exception_ptr error);
// A dropped connection or a time-out: the work may still reach the server later.
bool isConnectionFailure(std::exception_ptr error);

}  // namespace quirn
