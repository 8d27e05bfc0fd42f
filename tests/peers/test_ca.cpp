/*
 * Builds a short-lived certificate authority with the openssl command line tool and signs server
 * certificates with it. The constructor leaves ca.key and ca.pem in dir_, and issue() signs with
 * that pair, putting its own files beside them under the given name. Both go through run(), which
 * stores the failure text in error_. Since isValid() only asks whether error_ is empty, one
 * failure makes every later issue() return with ok still false.
 */
#include "peers/test_ca.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace quirn::test {

TestCa::TestCa(const QString &dir) : dir_(dir) {
  QDir().mkpath(dir);
  run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
       "-keyout", dir_ + "/ca.key", "-out", caFile(), "-days", "3", "-subj", "/CN=Quirn Test CA",
       "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
}

QList<QSslCertificate> TestCa::caCertificates() const {
  return QSslCertificate::fromPath(caFile(), QSsl::Pem);
}

bool TestCa::run(const QStringList &args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start("openssl", args);
  // waitForFinished() also returns false when the program could not be started, so a machine
  // without openssl ends up here too.
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    error_ = "openssl " + args.value(0) + " failed: " + QString::fromUtf8(p.readAll());
    return false;
  }
  return true;
}

TestCa::Issued TestCa::issue(const QString &name, const QStringList &dnsNames, const QStringList &ipAddresses) {
  Issued out;
  if (!isValid()) return out;
  const QString base = dir_ + "/" + name;
  QStringList alt;
  for (const auto &d : dnsNames) alt << "DNS:" + d;
  for (const auto &i : ipAddresses) alt << "IP:" + i;
  QFile ext(base + ".ext");
  if (!ext.open(QIODevice::WriteOnly)) {
    error_ = "cannot write " + ext.fileName();
    return out;
  }
  ext.write(("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
             "extendedKeyUsage=serverAuth\n"));
  if (!alt.isEmpty()) ext.write(("subjectAltName=" + alt.join(',') + "\n").toUtf8());
  ext.close();
  if (!run({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", base + ".key", "-out", base + ".csr", "-subj", "/CN=" + name}))
    return out;
  if (!run({"x509", "-req", "-in", base + ".csr", "-CA", caFile(), "-CAkey", dir_ + "/ca.key",
            "-CAcreateserial", "-out", base + ".pem", "-days", "3", "-extfile", base + ".ext"}))
    return out;
  out.certFile = base + ".pem";
  out.keyFile = base + ".key";
  out.ok = true;
  return out;
}

} // namespace quirn::test
