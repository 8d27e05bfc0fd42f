#pragma once

#include "model/mail_records.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace quirn {

// One outgoing message as the raw bytes of an Internet message: CR LF line
// ends, every part base64 in UTF-8, non-ASCII header text as encoded words.
struct MessageBuilder {
    Address from;
    QList<Address> to;
    QList<Address> cc;
    QList<Address> bcc;  // envelope only: never written into the message
    std::optional<Address> replyTo;
    QString subject;
    QString text;
    std::optional<QString> html;
    std::optional<QString> inReplyTo;
    QStringList references;
    QList<Attachment> attachments;
    QString messageID;
    QDateTime date;
    QList<QPair<QString, QString>> extraHeaders;
    std::optional<QString> calendarReply;

    // The message, with each multipart level under a fresh random boundary.
    // Never fails; a field that could break out of its header line (a line
    // break or control character in an address, identifier or extra header)
    // loses those characters here, so check() should refuse it first. No
    // line passes 998 bytes: long text is encoded or folded, and an
    // identifier too long for a line is left out of In-Reply-To/References.
    QByteArray build() const;

    // The reason this message must not be built and sent, or nothing: an
    // address, identifier or extra header that holds a control character, an
    // address with white space or angle brackets, or an invalid header name.
    std::optional<QString> check() const;

    // Whether an e-mail address may stand in a header or an SMTP command: one
    // addr-spec, local@domain, with no white space, control character or any
    // of ,;:"()[]\<>@ except inside a quoted local part, and at most 254
    // characters.
    static bool isUsableAddress(QStringView email);

    // Building blocks, exposed for tests.
    static QString encodeHeaderWords(const QString &text);
    static QString formatAddress(const Address &address);
    static QByteArray wrapBase64(const QByteArray &data);
    static QString makeBoundary();
    static QString formatDate(const QDateTime &date);
};

} // namespace quirn
