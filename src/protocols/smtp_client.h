#pragma once

#include "model/account.h"
#include "protocols/mail_connection.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

namespace quirn {

// SMTP submission to an account's outgoing server. A value made for one
// operation; each operation runs one whole dialogue on a connection of its
// own and closes it before returning. Blocking: run it on a worker thread.
// Every failure is thrown as MailNetError.
class SMTPClient {
public:
    SMTPClient(Account account, QString secret) : account(std::move(account)), secret(std::move(secret)) {}

    Account account;
    QString secret;  // the password, or a current OAuth access token
    // CA certificates trusted in place of the system's (a test server's CA).
    QList<QSslCertificate> extraCaCertificates;
    // Seconds each read and write may wait.
    double verifyTimeout = 45;
    double sendTimeout = 90;
    // Bounds of one reply (all its lines together); past either the
    // dialogue ends with MailNetError::protocolError.
    int maxReplyLines = 512;
    qsizetype maxReplyBytes = 64 * 1024;

    // The account test: greeting, EHLO, STARTTLS where configured, sign-in.
    void verify();

    // Hands one finished message to the server; returns once it answered the
    // final dot with 250. recipients are bare envelope addresses.
    void send(const QByteArray &raw, const QString &from, const QStringList &recipients);

    // The message for the DATA phase: every line end made CR LF (bare LF and
    // lone CR alike), a dot doubled at every line start, and a final CR LF.
    static QByteArray dotStuff(QByteArrayView raw);

    struct Reply {
        int code = 0;
        QString text;
    };

private:
    struct ReplyBudget {
        int lines = 0;
        qsizetype bytes = 0;
    };
    QString readReplyLine(MailConnection &conn, ReplyBudget &budget);
    QString withoutSecret(QString text) const;
    Reply readReply(MailConnection &conn);
    QString expect(MailConnection &conn, int code);
    QStringList ehlo(MailConnection &conn);
    QStringList greet(MailConnection &conn);
    void signIn(MailConnection &conn, const QStringList &capabilities);
};

} // namespace quirn
