#pragma once

#include "peers/test_ca.h"

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <QTemporaryDir>

#include <memory>

namespace quirn::test {

// A real Dovecot IMAP server on 127.0.0.1 for one test (or one test suite):
// its own configuration, passwd-file users and maildirs in a fresh temporary
// folder, TLS with a certificate of a test CA made for this run. It listens
// on two ports the OS picked: IMAPS (TLS from the first byte) and plain IMAP
// (offering STARTTLS; also the port for unencrypted sign-in on loopback).
// The destructor stops Dovecot and removes the folder. It also listens on
// 127.0.0.2, an address its certificate does not name.
class DovecotServer {
public:
  struct Options {
    // Advertise a short capability list without MOVE, UIDPLUS, IDLE and
    // CONDSTORE, to drive clients down their fallback paths.
    bool trimmedCapabilities = false;
  };

  explicit DovecotServer(Options options);
  DovecotServer() : DovecotServer(Options{}) {}
  ~DovecotServer();
  DovecotServer(const DovecotServer &) = delete;
  DovecotServer &operator=(const DovecotServer &) = delete;

  bool isRunning() const { return running_; }
  const QString &error() const { return error_; }

  QString host() const { return QStringLiteral("127.0.0.1"); }
  quint16 imapsPort() const { return imapsPort_; }
  quint16 imapPort() const { return imapPort_; }

  // The CA that issued the server's certificate, for the client to trust.
  QString caFile() const { return ca_->caFile(); }

  // What an independent client (Python's imaplib over IMAPS) sees: for each
  // folder, its messages' subjects and flags (\Recent left out), read-only.
  // A folder that cannot be selected maps to an empty list; a failed login
  // gives an empty object.
  QJsonObject peekFolders(const QString &user, const QString &password, const QStringList &folders) const;
  QList<QSslCertificate> caCertificates() const { return ca_->caCertificates(); }
  TestCa &ca() { return *ca_; }

  // Adds a user (a Dovecot passwd-file line; Dovecot reads the file anew).
  bool addUser(const QString &user, const QString &password);

  // Creates a mailbox by its display name (UTF-8; stored in modified UTF-7).
  bool createMailbox(const QString &user, const QString &name);

  // Stores a message into a mailbox as another client would deliver it.
  bool deliver(const QString &user, const QString &mailbox, const QByteArray &message);

  // Runs doveadm with this server's configuration; returns its output.
  QByteArray doveadm(const QStringList &args, const QByteArray &input = {}, bool *ok = nullptr);

  QString dir() const { return dir_; }
  QString log() const;

private:
  bool start(const Options &options);
  void stop();

  // Dovecot's own users must reach this folder, so it lives outside the
  // test program's private temporary root, under a 0711 parent of its own.
  std::unique_ptr<QTemporaryDir> tmp_;
  QString dir_;
  QString error_;
  std::unique_ptr<TestCa> ca_;
  std::unique_ptr<QProcess> proc_;
  quint16 imapsPort_ = 0;
  quint16 imapPort_ = 0;
  int uid_ = -1;
  int gid_ = -1;
  bool running_ = false;
};

// Picks a loopback TCP port that is free right now, for servers whose
// configuration needs a number.
quint16 freeLoopbackPort();

// A short plain-text message from Carol to Ann, its Message-ID made from the
// subject, for tests that APPEND a few messages to the server.
QByteArray carolToAnn(const QString &subject);

} // namespace quirn::test
