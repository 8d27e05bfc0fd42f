#pragma once
// Futures of server work finishing on another thread, brought back to the
// engine's thread.

#include "protocols/mail_net_error.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>

#include <exception>
#include <functional>

namespace quirn {

// Hands the finished future to done() on the receiver's thread, by queued
// invocation; nothing runs when the receiver is gone by then. (A continuation
// with a context object would assert on a destroyed context in this Qt.)
// A future whose promise is dropped unfinished never reports: whoever does
// the work must always finish it.
// An object on the application's main thread that lives for the whole run:
// results are posted to it, never to a receiver that may be gone by then.
QObject *mainThreadRelay();

template <class T>
void deliverTo(QObject *receiver, QFuture<T> future, std::function<void(QFuture<T>)> done) {
  QPointer<QObject> guard(receiver);
  QObject *relay = mainThreadRelay();
  future.then([relay, guard, done = std::move(done)](QFuture<T> f) {
    QMetaObject::invokeMethod(
        relay, [guard, done, f] { if (guard) done(f); }, Qt::QueuedConnection);
  });
}

// done(nullptr) on success, done(error) on failure, on the receiver's thread.
inline void whenFinished(QFuture<void> future, QObject *receiver, std::function<void(std::exception_ptr)> done) {
  deliverTo<void>(receiver, std::move(future), [done = std::move(done)](QFuture<void> f) {
    try {
      f.waitForFinished();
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
