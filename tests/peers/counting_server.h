#pragma once
// A loopback HTTP peer and a TLS port beside it that count every accepted
// connection: the proof that a page reached (or never reached) the network.
// The HTTP port answers each GET with a small picture or style sheet and
// records its path; the TLS port only counts and hangs up.

#include <QStringList>
#include <QTcpServer>

namespace quirn::test {

class CountingServer : public QObject {
 public:
  CountingServer();
  quint16 httpPort() const { return http_.serverPort(); }
  quint16 tlsPort() const { return tls_.serverPort(); }
  int httpConnections() const { return httpConnections_; }
  int tlsConnections() const { return tlsConnections_; }
  int connections() const { return httpConnections_ + tlsConnections_; }
  // Request paths in arrival order.
  QStringList paths() const { return paths_; }

 private:
  void answer(QTcpSocket *socket);
  QTcpServer http_;
  QTcpServer tls_;
  int httpConnections_ = 0;
  int tlsConnections_ = 0;
  QStringList paths_;
};

}  // namespace quirn::test
