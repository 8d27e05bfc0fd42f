/*
 * Turns each D-Bus intent call into a Request and a Reply for one handler. The slots all go
 * through take(), which calls the handler directly or queues the call until setHandler() installs
 * one. The handler answers through the Reply, at once or later.
 */
#include "platform/intents_adaptor.h"

#include <utility>

namespace quirn {

void IntentsAdaptor::Reply::answer(const QVariantList &values) const {
  QDBusMessage reply = call_.createReply();
  reply.setArguments(values);
  bus_.send(reply);
}

void IntentsAdaptor::Reply::fail(const QString &reason) const {
  bus_.send(call_.createErrorReply(QString::fromLatin1(kFailedError), reason));
}

IntentsAdaptor::IntentsAdaptor(QDBusConnection bus, QObject *parent)
    : QDBusAbstractAdaptor(parent), bus_(std::move(bus)) {}

void IntentsAdaptor::setHandler(Handler handler) {
  handler_ = std::move(handler);
  // The queue is swapped out first, so it is already empty while the handler runs; the calls go
  // out in arrival order.
  for (const auto &[request, call] : std::exchange(waiting_, {})) handler_(request, Reply(bus_, call));
}

void IntentsAdaptor::take(const QString &intent, const QStringList &arguments, const QDBusMessage &call) {
  // Without this Qt would send its own reply as soon as the slot returns, before the handler's
  // answer.
  call.setDelayedReply(true);
  Request request{intent, arguments, call.service()};
  if (handler_)
    handler_(request, Reply(bus_, call));
  else
    waiting_.append({std::move(request), call});
}

void IntentsAdaptor::UnreadCount(const QDBusMessage &call) { take(QStringLiteral("UnreadCount"), {}, call); }

void IntentsAdaptor::SummarizeUnread(const QDBusMessage &call) { take(QStringLiteral("SummarizeUnread"), {}, call); }

void IntentsAdaptor::SearchMail(const QString &query, const QDBusMessage &call) {
  take(QStringLiteral("SearchMail"), {query}, call);
}

void IntentsAdaptor::NewMessage(const QString &to, const QString &subject, const QString &body,
                                const QDBusMessage &call) {
  take(QStringLiteral("NewMessage"), {to, subject, body}, call);
}

void IntentsAdaptor::SendEmail(const QString &to, const QString &subject, const QString &body, const QString &from,
                               const QDBusMessage &call) {
  take(QStringLiteral("SendEmail"), {to, subject, body, from}, call);
}

}  // namespace quirn
