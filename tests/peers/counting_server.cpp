/*
 * Listens on two loopback ports and counts each connection as it leaves the pending queue, before
 * any of its bytes are read. An HTTP connection is handed to answer() when data arrives, while a
 * TLS one is dropped before any handshake. It all hangs on Qt signals, so counts and paths move
 * only while this thread's events are processed.
 */
#include "peers/counting_server.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace quirn::test {

namespace {

// A 1×1 transparent PNG.
const QByteArray &pixel() {
  static const QByteArray png = QByteArray::fromBase64(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==");
  return png;
}

}  // namespace

CountingServer::CountingServer() {
  http_.listen(QHostAddress::LocalHost, 0);
  tls_.listen(QHostAddress::LocalHost, 0);
  connect(&http_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket *s = http_.nextPendingConnection()) {
      ++httpConnections_;
      s->setParent(this);
      connect(s, &QTcpSocket::readyRead, this, [this, s] { answer(s); });
      connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
  });
  connect(&tls_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket *s = tls_.nextPendingConnection()) {
      ++tlsConnections_;
      s->abort();
      s->deleteLater();
    }
  });
}

void CountingServer::answer(QTcpSocket *socket) {
  // Peeking leaves the bytes buffered, so a head that arrives in pieces is examined again from its
  // start at the next readyRead.
  const QByteArray head = socket->peek(8192);
  if (!head.contains("\r\n\r\n")) return;
  socket->readAll();
  // "GET /a.css HTTP/1.1" splits into three parts, and part 1 is "/a.css".
  const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
  const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
  paths_ << path;
  const bool css = path.endsWith(QLatin1String(".css"));
  const QByteArray body = css ? QByteArray("p { color: #123456; }") : pixel();
  socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + QByteArray(css ? "text/css" : "image/png") +
                "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  socket->disconnectFromHost();
}

}  // namespace quirn::test
