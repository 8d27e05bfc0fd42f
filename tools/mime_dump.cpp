// Prints one JSON object for the message in FILE: its header fields, decoded
// subject, addresses, date, bodies, invitation and attachments.
#include "protocols/mime_parser.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

using namespace quirn;

namespace {

// A missing text becomes JSON null while an empty one stays "", so the reader can tell the two
// apart.
QJsonValue optionalText(const std::optional<QString> &s)
{
    return s ? QJsonValue(*s) : QJsonValue(QJsonValue::Null);
}

// Keeps the order of the list; an address without a display name gets a null "name".
QJsonArray addressArray(const QList<Address> &list)
{
    QJsonArray out;
    for (const Address &a : list)
        out.append(QJsonObject{{"name", optionalText(a.name)}, {"email", a.email}});
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    // Exit code 2 means wrong arguments; a file that cannot be read gives 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: mime-dump FILE\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "mime-dump: cannot read %s: %s\n", argv[1], qPrintable(file.errorString()));
        return 1;
    }
    const QByteArray raw = file.readAll();
    const MIMEPart root = MIMEParser::parse(raw);
    ParsedMessage message;
    // Set by hand from the root part, because the subject, date and address lookups below all read
    // message.headers.
    message.headers = root.headers;
    int counter = 0;
    // Walks the parsed parts and fills in the bodies, invitation and attachments that are printed
    // below.
    MIMEParser::parsedMessage(root, false, counter, message);

    // Pairs in an array rather than an object, since a name such as Received may occur many times
    // and an object would keep just one value for it. Order is kept too.
    QJsonArray headers;
    for (const auto &field : message.headers.fields)
        headers.append(QJsonArray{field.first, field.second});
    // Still in its encoded form here; encoded words are decoded only when the output object is
    // built.
    const auto subject = message.headers.value(u"Subject");
    const auto date = MIMEParser::parseDate(message.headers.value(u"Date"));

    // The content itself is not printed: its size and SHA-256 in hex are enough to compare a
    // decoded attachment with an expected one.
    QJsonArray attachments;
    for (const Attachment &a : message.attachments) {
        attachments.append(QJsonObject{
            {"index", a.index},
            {"filename", a.filename},
            {"mimeType", a.mimeType},
            {"size", static_cast<qint64>(a.size)},
            {"contentID", optionalText(a.contentID)},
            {"inline", a.inline_},
            {"sha256", QString::fromLatin1(QCryptographicHash::hash(a.data, QCryptographicHash::Sha256).toHex())},
        });
    }
    // Each key is present for every message, with null for a subject, date, body or invitation
    // that is missing. The date is in whole seconds since 1970 UTC, whatever its zone: "1 Jan 1970
    // 01:01:00 +0100" gives 60.
    const QJsonObject out{
        {"headers", headers},
        {"subject", subject ? QJsonValue(MIMEParser::decodeEncodedWords(*subject)) : QJsonValue(QJsonValue::Null)},
        {"from", addressArray(message.headers.addresses(u"From"))},
        {"to", addressArray(message.headers.addresses(u"To"))},
        {"cc", addressArray(message.headers.addresses(u"Cc"))},
        {"date", date ? QJsonValue(date->toSecsSinceEpoch()) : QJsonValue(QJsonValue::Null)},
        {"text", optionalText(message.text)},
        {"html", optionalText(message.html)},
        {"invite", optionalText(message.invite)},
        {"attachments", attachments},
    };
    const QByteArray json = QJsonDocument(out).toJson(QJsonDocument::Compact);
    std::fwrite(json.constData(), 1, static_cast<size_t>(json.size()), stdout);
    std::fputc('\n', stdout);
    return 0;
}
