/*
 * Finds how a message's sender lets a reader unsubscribe and carries it out. The message's list
 * headers are turned into one of three routes: a direct POST, a mail, or a page to open. Running
 * the route ends in a toast: a success also puts the sender in Other and archives its inbox
 * conversations, a failure leaves the mail as it is. The mail and page routes are over when
 * perform() returns; only the POST finishes later, in a reply handler.
 */
#include "engine/unsubscriber.h"

#include "engine/mail_engine.h"
#include "protocols/message_builder.h"
#include "store/mail_store.h"
#include "store/mailbox_queries.h"

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QSslConfiguration>
#include <QUrlQuery>
#include <QUuid>

#include <memory>

namespace quirn::Unsubscriber {

namespace {

// Strips brackets, spaces and tabs from both ends only, so " <abc> " gives "abc"; a piece made of
// nothing else comes back empty.
QString trimPiece(const QString &piece) {
  static const QString junk = QStringLiteral("<> \t");
  qsizetype a = 0, b = piece.size();
  while (a < b && junk.contains(piece.at(a))) ++a;
  while (b > a && junk.contains(piece.at(b - 1))) --b;
  return piece.mid(a, b - a);
}

bool isWebURL(const QUrl &url) {
  return url.isValid() && !url.host().isEmpty() &&
         (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

// One address and nothing else: a comma or a second at sign would add
// recipients, a control character a header line.
bool isSingleAddress(const QString &address) {
  return address.count(QLatin1Char('@')) == 1 && !address.contains(QLatin1Char(',')) &&
         !address.contains(QLatin1Char(';')) && MessageBuilder::isUsableAddress(address);
}

// Turns control characters and the Unicode line and paragraph separators into spaces, then
// collapses the runs: "a\r\nb" gives "a b". A decoded subject thus cannot start a new header line.
QString oneLine(QString text) {
  for (QChar &c : text)
    if (c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029)) c = QLatin1Char(' ');
  return text.simplified();
}

QString senderName(const MailMessage &m) {
  return m.from.name && !m.from.name->isEmpty() ? *m.from.name : m.from.email;
}

// The conversations are read before the sender's rule is stored. The unsubscribe toast comes last
// because setSenderCategory() shows one of its own.
void cleanUpAndReport(MailEngine &engine, const MailMessage &message) {
  const SQLFilter inbox = MailboxQueries::senderInboxFilter(message.from.email);
  const QList<MailMessage> threads = engine.store().threads(inbox.sql, inbox.values, 300);
  engine.setSenderCategory({message}, MailCategory::other);
  if (!threads.isEmpty()) engine.archive(threads);
  engine.showToast(QStringLiteral("Unsubscribed from ") + senderName(message), QStringLiteral("hand.raised"), true, 6);
}

void reportFailure(MailEngine &engine, const MailMessage &message, const QString &reason) {
  engine.showToast(QStringLiteral("Couldn't unsubscribe from ") + senderName(message) + QStringLiteral(": ") + reason,
                   QStringLiteral("exclamationmark.triangle"), false, 3);
}

// A future that is already complete, for the routes that have nothing to wait for.
QFuture<void> finished() {
  QPromise<void> p;
  p.start();
  p.finish();
  return p.future();
}

}  // namespace

std::optional<Method> method(const MailMessage &message) {
  if (!message.listUnsubscribe) return std::nullopt;
  QStringList pieces;
  for (const QString &raw : message.listUnsubscribe->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString p = trimPiece(raw);
    if (!p.isEmpty()) pieces << p;
  }
  // Lower case is used for the comparison alone, so prefixes must be given in lower case and the
  // piece keeps its own.
  auto firstWith = [&](const QString &prefix) -> std::optional<QString> {
    for (const QString &p : pieces)
      if (p.toLower().startsWith(prefix)) return p;
    return std::nullopt;
  };
  // One click needs both the POST header and an https link; without either, a mailto is preferred
  // to opening a page.
  if (message.listUnsubscribePost) {
    if (auto p = firstWith(QStringLiteral("https://"))) {
      const QUrl url(*p, QUrl::StrictMode);
      if (isWebURL(url)) return OneClick{url};
    }
  }
  if (auto p = firstWith(QStringLiteral("mailto:"))) {
    const QUrl url(*p, QUrl::StrictMode);
    if (url.isValid()) {
      Mail mail;
      // The path is the address without the query, decoded so that %40 becomes an at sign.
      // Decoding can also bring in commas or control characters, so perform() checks the address
      // before use.
      mail.address = url.path(QUrl::FullyDecoded);
      mail.subject = QStringLiteral("unsubscribe");
      // The first subject parameter decides, and an empty one keeps the default. Other parameters
      // are ignored.
      for (const auto &[name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        if (name.toLower() == QLatin1String("subject")) {
          if (!value.isEmpty()) mail.subject = value;
          break;
        }
      return mail;
    }
  }
  // This prefix matches https too, but also other schemes that begin the same way, which is why
  // perform() tests the link again before opening it.
  if (auto p = firstWith(QStringLiteral("http"))) {
    const QUrl url(*p, QUrl::StrictMode);
    if (url.isValid()) return Web{url};
  }
  return std::nullopt;
}

QFuture<void> perform(MailEngine &engine, const MailMessage &message, const Options &options) {
  const std::optional<Method> m = method(message);
  if (!m) {
    engine.showToast(QStringLiteral("This sender doesn't offer an unsubscribe link"), QStringLiteral("xmark.circle"),
                     false, 3);
    return finished();
  }
  if (auto *web = std::get_if<Web>(&*m)) {
    if (!isWebURL(web->url)) {
      reportFailure(engine, message, QStringLiteral("the link is not a web page"));
      return finished();
    }
    const bool opened = options.openURL ? options.openURL(web->url) : QDesktopServices::openUrl(web->url);
    if (opened)
      cleanUpAndReport(engine, message);
    else
      reportFailure(engine, message, QStringLiteral("the page could not be opened"));
    return finished();
  }
  if (auto *mail = std::get_if<Mail>(&*m)) {
    std::optional<Account> account;
    // The request must leave from the account that received the message, which may have been
    // removed since.
    for (const Account &a : engine.accounts())
      if (a.id == message.account) account = a;
    if (!account) {
      reportFailure(engine, message, QStringLiteral("its account no longer exists"));
      return finished();
    }
    if (!isSingleAddress(mail->address)) {
      reportFailure(engine, message, QStringLiteral("the unsubscribe address is not valid"));
      return finished();
    }
    MessageBuilder b;
    b.from = Address{account->displayName, account->email};
    b.to = {Address{std::nullopt, mail->address}};
    b.subject = oneLine(mail->subject);
    b.text = QStringLiteral("unsubscribe");
    b.messageID =
        QStringLiteral("<") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower() + QStringLiteral("@quirn.local>");
    b.date = engine.clock().now();
    if (auto problem = b.check()) {
      reportFailure(engine, message, *problem);
      return finished();
    }
    engine.send(*account, b, engine.clock().now(), false, std::nullopt);
    cleanUpAndReport(engine, message);
    return finished();
  }

  const QUrl url = std::get<OneClick>(*m).url;
  // Shared with the reply handler, which completes the promise after this call has returned.
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> done = promise->future();
  // As a child of the engine, the manager goes with it if the engine is destroyed during the
  // request.
  auto *nam = new QNetworkAccessManager(&engine);
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
  request.setTransferTimeout(options.postTimeoutMs);
  if (!options.extraCaCertificates.isEmpty()) {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(options.extraCaCertificates);
    request.setSslConfiguration(ssl);
  }
  QNetworkReply *reply = nam->post(request, QByteArrayLiteral("List-Unsubscribe=One-Click"));
  QPointer<MailEngine> guard(&engine);
  QObject::connect(reply, &QNetworkReply::finished, nam, [guard, reply, nam, message, promise] {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A reply without an HTTP status reads as 0 and fails the range test; 204 passes. The status
    // text below serves replies with no network error but a status outside 200 to 299.
    const bool ok = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    const QString reason = reply->error() != QNetworkReply::NoError
                               ? reply->errorString()
                               : QStringLiteral("the server answered %1").arg(status);
    // Deletion waits for the event loop because this handler runs inside the reply's own signal.
    reply->deleteLater();
    nam->deleteLater();
    if (guard) {
      if (ok)
        cleanUpAndReport(*guard, message);
      else
        reportFailure(*guard, message, reason);
    }
    // Finished on failure too: the future tells that the attempt ended, and the toast tells how.
    promise->finish();
  });
  return done;
}

}  // namespace quirn::Unsubscriber
