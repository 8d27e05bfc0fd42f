#pragma once

#include "protocols/mime_charset.h"
#include "protocols/mime_headers.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <optional>

#include "model/mail_records.h"

namespace quirn {

// One entity of a message: its header block, its type and parameters, and
// either its decoded content (a leaf or an attached message) or its parts.
struct MIMEPart {
    MIMEHeaders headers;
    QString contentType = QStringLiteral("text/plain");
    QMap<QString, QString> params;
    QByteArray body;
    QList<MIMEPart> children;

    bool operator==(const MIMEPart &) const = default;
};

// A message condensed for reading: bodies, invitation and attachments.
struct ParsedMessage {
    MIMEHeaders headers;
    std::optional<QString> text;
    std::optional<QString> html;
    QList<Attachment> attachments;
    std::optional<QString> invite;
};

// The reader of raw messages. Never fails: malformed input falls back to the
// undecoded bytes or a looser charset. Does no I/O.
struct MIMEParser {
    // Multiparts and attached messages nested deeper than this are kept as
    // leaves, so a crafted message cannot exhaust the stack.
    static constexpr int kMaxDepth = 64;

    static MIMEPart parse(QByteArrayView raw);
    static void parsedMessage(const MIMEPart &part, bool inAlternative, int &counter,
                              ParsedMessage &message);
    // parse, then parsedMessage from the root with a fresh message.
    static ParsedMessage read(QByteArrayView raw);

    static QPair<QByteArrayView, QByteArrayView> splitHeaderAndBody(QByteArrayView data);
    static QPair<QString, QMap<QString, QString>> headerParams(const std::optional<QString> &value);
    static QString decodeRFC2231(QStringView value);
    static QList<QByteArrayView> splitMultipart(QByteArrayView body, QStringView boundary);
    static QByteArray decodeTransfer(QByteArrayView body, QStringView encoding);
    static QByteArray decodeQuotedPrintable(QByteArrayView data, bool underscoreAsSpace);
    static TextEncoding encodingForCharset(QStringView name);
    static QString decodeText(const MIMEPart &part);
    static QString decodeEncodedWords(const QString &text);
    static std::optional<QDateTime> parseDate(const std::optional<QString> &text);
    static std::optional<Address> parseAddress(QStringView text);
    static QList<Address> parseAddressList(QStringView text);
    static bool isAttachment(const MIMEPart &part);
    static QString attachmentFilename(const MIMEPart &part);
};

} // namespace quirn
