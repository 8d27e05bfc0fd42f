#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

namespace quirn::test {

// A certificate authority made for one test run with openssl, and the server
// certificates it issues. Clients trust it explicitly (never by switching
// checks off), so a certificate for the wrong name still fails as it should.
class TestCa {
public:
  // Creates the CA's key and certificate in dir (made when missing).
  explicit TestCa(const QString &dir);

  bool isValid() const { return error_.isEmpty(); }
  const QString &error() const { return error_; }

  QString caFile() const { return dir_ + "/ca.pem"; }
  QList<QSslCertificate> caCertificates() const;

  struct Issued {
    QString certFile;  // PEM certificate
    QString keyFile;   // PEM private key, unencrypted
    bool ok = false;
  };
  // Issues a server certificate named `name` for the given DNS names and IP
  // addresses. The default covers the loopback peers: localhost and 127.0.0.1.
  Issued issue(const QString &name, const QStringList &dnsNames = {"localhost"},
               const QStringList &ipAddresses = {"127.0.0.1"});

private:
  bool run(const QStringList &args);
  QString dir_;
  QString error_;
};

} // namespace quirn::test
