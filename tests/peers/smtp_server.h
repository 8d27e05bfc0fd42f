#pragma once

#include "peers/test_ca.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace quirn::test {

// A real SMTP submission server (aiosmtpd) on 127.0.0.1 for one test: a plain
// port offering STARTTLS and a port with TLS from the first byte, both with
// a certificate of a test CA made for this run, AUTH PLAIN and LOGIN against
// the given users, XOAUTH2 against the given tokens. It records every sign-in,
// envelope and message it sees. The destructor stops it.
class SMTPServer {
public:
    struct Options {
        QJsonObject users;               // name -> password
        QJsonObject tokens;              // name -> OAuth access token
        QStringList excludeMechanisms;   // e.g. {"PLAIN"} to offer LOGIN alone
        bool smtpUtf8 = false;
        bool authRequireTLS = true;      // false lets AUTH run on the plain port
        QString refuseMail;              // a reply such as "550 5.7.1 Not you"
        QJsonObject refuseRcpt;          // address -> reply
        QString refuseData;              // reply to the final dot
        bool dropInData = false;         // close the connection after 354
        bool silentAfterData = false;    // never answer the final dot
    };

    explicit SMTPServer(const Options &options);
    ~SMTPServer();
    SMTPServer(const SMTPServer &) = delete;
    SMTPServer &operator=(const SMTPServer &) = delete;

    bool isRunning() const { return plainPort_ != 0; }
    const QString &error() const { return error_; }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 plainPort() const { return plainPort_; }
    quint16 tlsPort() const { return tlsPort_; }
    QList<QSslCertificate> caCertificates() const { return ca_->caCertificates(); }

    struct Message {
        QString from;
        QStringList to;
        QStringList options;  // MAIL FROM parameters, e.g. SMTPUTF8
        QByteArray data;      // as delivered, dot-stuffing undone
    };
    // Everything recorded so far, in order, as JSON objects with an "event".
    QList<QJsonObject> events() const;
    QList<Message> messages() const;

private:
    std::unique_ptr<QProcess> proc_;
    std::unique_ptr<TestCa> ca_;
    QString dir_;
    QString error_;
    quint16 plainPort_ = 0;
    quint16 tlsPort_ = 0;
};

} // namespace quirn::test
