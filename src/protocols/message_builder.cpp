#include "protocols/message_builder.h"

#include <QLocale>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <functional>

namespace quirn {
namespace {

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

bool hasControl(QStringView s, bool allowTab = false)
{
    for (QChar c : s)
        if (isControl(c) && !(allowTab && c == u'\t'))
            return true;
    return false;
}

// Last line of defence for text written into a header verbatim: a line break
// there would start a header line of the sender's choosing.
QString withoutControls(const QString &s, bool allowTab = false)
{
    if (!hasControl(s, allowTab))
        return s;
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (!isControl(c) || (allowTab && c == u'\t'))
            out += c;
    return out;
}

bool isFieldName(QStringView name)
{
    if (name.isEmpty())
        return false;
    for (QChar c : name)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7F || c == u':')
            return false;
    return true;
}

// A MIME type as a header value: type/subtype with optional parameters and no
// control characters; anything else is sent as octet-stream.
QString safeMimeType(const QString &type)
{
    if (type.isEmpty() || hasControl(type) || !type.contains(u'/'))
        return QStringLiteral("application/octet-stream");
    return type;
}

const char kCRLF[] = "\r\n";

// Each part is written straight into the one output buffer, so a large
// attachment is encoded once and never copied between nesting levels.
using Writer = std::function<void(QByteArray &)>;

void appendBase64Wrapped(QByteArray &out, QByteArrayView data)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const qsizetype n = data.size();
    if (n == 0)
        return;
    const qsizetype chars = (n + 2) / 3 * 4;
    const qsizetype lines = (chars + 75) / 76;
    const qsizetype start = out.size();
    out.resize(start + chars + lines * 2);
    char *dst = out.data() + start;
    const auto *src = reinterpret_cast<const unsigned char *>(data.data());
    qsizetype i = 0;
    int col = 0;
    auto put = [&](char c) {
        *dst++ = c;
        if (++col == 76) {
            *dst++ = '\r';
            *dst++ = '\n';
            col = 0;
        }
    };
    for (; i + 3 <= n; i += 3) {
        const quint32 v = (quint32(src[i]) << 16) | (quint32(src[i + 1]) << 8) | src[i + 2];
        put(alphabet[(v >> 18) & 63]);
        put(alphabet[(v >> 12) & 63]);
        put(alphabet[(v >> 6) & 63]);
        put(alphabet[v & 63]);
    }
    if (i < n) {
        const quint32 v = (quint32(src[i]) << 16) | (i + 1 < n ? quint32(src[i + 1]) << 8 : 0);
        put(alphabet[(v >> 18) & 63]);
        put(alphabet[(v >> 12) & 63]);
        put(i + 1 < n ? alphabet[(v >> 6) & 63] : '=');
        put('=');
    }
    if (col != 0) {
        *dst++ = '\r';
        *dst++ = '\n';
    }
}

Writer textPart(const QString &content, const QString &type)
{
    return [content, type](QByteArray &out) {
        out += "Content-Type: " + type.toUtf8() + "; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        appendBase64Wrapped(out, content.toUtf8());
    };
}

Writer multipart(const char *kind, QList<Writer> parts)
{
    return [kind, parts = std::move(parts)](QByteArray &out) {
        const QByteArray b = MessageBuilder::makeBoundary().toLatin1();
        out += "Content-Type: multipart/";
        out += kind;
        out += "; boundary=\"" + b + "\"\r\n\r\n--" + b + kCRLF;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0)
                out += "\r\n--" + b + kCRLF;
            parts[i](out);
        }
        out += "\r\n--" + b + "--\r\n";
    };
}

Writer attachmentPart(const Attachment &a)
{
    QString name = a.filename;
    name.remove(u'"');
    bool ascii = true;
    for (QChar c : name)
        if (c.unicode() >= 0x80)
            ascii = false;
    QString dispositionParam;
    // An ASCII name with a control character goes the percent-encoded way
    // too: it must not end the header line.
    if (ascii && !hasControl(name)) {
        dispositionParam = QStringLiteral("filename=\"") + name + u'"';
    } else {
        dispositionParam = QStringLiteral("filename*=utf-8''");
        const QByteArray utf8 = name.toUtf8();
        static const char hex[] = "0123456789ABCDEF";
        for (const char ch : utf8) {
            const auto b = static_cast<unsigned char>(ch);
            if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) {
                dispositionParam += QChar(b);
            } else {
                dispositionParam += u'%';
                dispositionParam += QChar(hex[b >> 4]);
                dispositionParam += QChar(hex[b & 15]);
            }
        }
    }
    QString out = QStringLiteral("Content-Type: ") + safeMimeType(a.mimeType) + QStringLiteral("; name=\"") +
                  MessageBuilder::encodeHeaderWords(name) + QStringLiteral("\"\r\nContent-Transfer-Encoding: base64\r\n") +
                  QStringLiteral("Content-Disposition: ") + (a.inline_ ? QStringLiteral("inline") : QStringLiteral("attachment")) +
                  QStringLiteral("; ") + dispositionParam + QLatin1String(kCRLF);
    if (a.contentID)
        out += QStringLiteral("Content-ID: <") + withoutControls(*a.contentID) + QStringLiteral(">\r\n");
    out += QLatin1String(kCRLF);
    return [head = out.toUtf8(), data = a.data](QByteArray &bytes) {
        bytes += head;
        appendBase64Wrapped(bytes, data);
    };
}

QString formatList(const QList<Address> &list)
{
    QStringList parts;
    for (const Address &a : list)
        parts.append(MessageBuilder::formatAddress(a));
    return parts.join(QStringLiteral(",\r\n "));
}

std::optional<QString> checkIdentifier(const QString &what, const QString &value)
{
    if (hasControl(value))
        return QStringLiteral("The %1 holds a line break or control character.").arg(what);
    return std::nullopt;
}

} // namespace

bool MessageBuilder::isUsableAddress(QStringView email)
{
    if (!email.contains(u'@'))
        return false;
    for (QChar c : email)
        if (isControl(c) || c.isSpace() || c == u'<' || c == u'>')
            return false;
    return true;
}

std::optional<QString> MessageBuilder::check() const
{
    auto checkAddr = [](const Address &a) -> std::optional<QString> {
        if (!isUsableAddress(a.email))
            return QStringLiteral("The address \"%1\" can't be used.").arg(withoutControls(a.email));
        return std::nullopt;
    };
    QList<Address> all{from};
    all += to;
    all += cc;
    all += bcc;
    if (replyTo)
        all.append(*replyTo);
    for (const Address &a : all)
        if (auto e = checkAddr(a))
            return e;
    if (auto e = checkIdentifier(QStringLiteral("Message-ID"), messageID))
        return e;
    if (inReplyTo)
        if (auto e = checkIdentifier(QStringLiteral("In-Reply-To identifier"), *inReplyTo))
            return e;
    for (const QString &r : references)
        if (auto e = checkIdentifier(QStringLiteral("References identifier"), r))
            return e;
    for (const auto &[name, value] : extraHeaders) {
        if (!isFieldName(name))
            return QStringLiteral("The header name \"%1\" can't be used.").arg(withoutControls(name));
        if (hasControl(value, true))
            return QStringLiteral("The header %1 holds a line break or control character.").arg(name);
    }
    for (const Attachment &a : attachments)
        if (a.contentID)
            if (auto e = checkIdentifier(QStringLiteral("Content-ID of %1").arg(withoutControls(a.filename)), *a.contentID))
                return e;
    return std::nullopt;
}

QString MessageBuilder::encodeHeaderWords(const QString &text)
{
    bool plain = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80 || isControl(c)) {
            // Control characters other than TAB are encoded too: written
            // raw, a CR or LF would end the header line.
            if (c != u'\t') {
                plain = false;
                break;
            }
        }
    if (plain)
        return text;

    QStringList words;
    QByteArray chunk;
    auto close = [&] {
        words.append(QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(chunk.toBase64()) + QStringLiteral("?="));
        chunk.clear();
    };
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype next = finder.toNextBoundary();
        if (next < 0 || next <= start)
            next = text.size();
        const QByteArray character = QStringView(text).mid(start, next - start).toUtf8();
        if (!chunk.isEmpty() && chunk.size() + character.size() >= 43)
            close();
        chunk += character;
        start = next;
    }
    if (!chunk.isEmpty())
        close();
    return words.join(QStringLiteral("\r\n "));
}

QString MessageBuilder::formatAddress(const Address &address)
{
    const QString email = withoutControls(address.email);
    if (!address.name || address.name->isEmpty())
        return email;
    const QString &name = *address.name;
    const QString encoded = encodeHeaderWords(name);
    if (encoded != name)
        return encoded + QStringLiteral(" <") + email + u'>';
    static const QString specials = QStringLiteral(",;<>\"@().:");
    for (QChar c : name) {
        if (specials.contains(c)) {
            QString quoted = name;
            quoted.remove(u'"');
            return u'"' + quoted + QStringLiteral("\" <") + email + u'>';
        }
    }
    return name + QStringLiteral(" <") + email + u'>';
}

QByteArray MessageBuilder::wrapBase64(const QByteArray &data)
{
    QByteArray out;
    appendBase64Wrapped(out, data);
    return out;
}

QString MessageBuilder::makeBoundary()
{
    QString hex = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    hex.remove(u'-');
    return QStringLiteral("mr-") + hex.left(24);
}

QString MessageBuilder::formatDate(const QDateTime &date)
{
    const QDateTime local = date.toLocalTime();
    const int offset = local.offsetFromUtc();
    const int abs = std::abs(offset) / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(QChar(offset < 0 ? u'-' : u'+'))
                             .arg(abs / 60, 2, 10, QLatin1Char('0'))
                             .arg(abs % 60, 2, 10, QLatin1Char('0'));
    return QLocale::c().toString(local, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) + zone;
}

QByteArray MessageBuilder::build() const
{
    QString out;
    auto line = [&out](const QString &name, const QString &value) {
        out += name;
        out += QStringLiteral(": ");
        out += value;
        out += QLatin1String(kCRLF);
    };
    line(QStringLiteral("Date"), formatDate(date));
    line(QStringLiteral("From"), formatAddress(from));
    if (!to.isEmpty())
        line(QStringLiteral("To"), formatList(to));
    if (!cc.isEmpty())
        line(QStringLiteral("Cc"), formatList(cc));
    if (replyTo)
        line(QStringLiteral("Reply-To"), formatAddress(*replyTo));
    line(QStringLiteral("Subject"), encodeHeaderWords(subject));
    line(QStringLiteral("Message-ID"), withoutControls(messageID));
    if (inReplyTo)
        line(QStringLiteral("In-Reply-To"), withoutControls(*inReplyTo));
    if (!references.isEmpty()) {
        QStringList refs;
        for (const QString &r : references)
            refs.append(withoutControls(r));
        line(QStringLiteral("References"), refs.join(QStringLiteral("\r\n ")));
    }
    for (const auto &[name, value] : extraHeaders) {
        // A name that could not stand in a header is left out rather than
        // written as something else.
        if (isFieldName(name))
            line(name, withoutControls(value, true));
    }
    line(QStringLiteral("MIME-Version"), QStringLiteral("1.0"));
    line(QStringLiteral("X-Mailer"), QStringLiteral("Quirn"));

    Writer entity;
    if (calendarReply)
        entity = multipart("alternative", {textPart(text, QStringLiteral("text/plain")),
                                           textPart(*calendarReply, QStringLiteral("text/calendar; method=REPLY"))});
    else if (!html)
        entity = textPart(text, QStringLiteral("text/plain"));
    else
        entity = multipart("alternative",
                           {textPart(text, QStringLiteral("text/plain")), textPart(*html, QStringLiteral("text/html"))});

    QList<Writer> related;
    QList<Writer> mixed;
    for (const Attachment &a : attachments) {
        if (a.inline_ && a.contentID)
            related.append(attachmentPart(a));
        else
            mixed.append(attachmentPart(a));
    }
    if (!related.isEmpty()) {
        related.prepend(std::move(entity));
        entity = multipart("related", related);
    }
    if (!mixed.isEmpty()) {
        mixed.prepend(std::move(entity));
        entity = multipart("mixed", mixed);
    }
    QByteArray bytes = out.toUtf8();
    qsizetype expected = bytes.size() + 4096 + (text.size() + html.value_or(QString()).size()) * 3;
    for (const Attachment &a : attachments)
        expected += a.data.size() / 57 * 78 + 512;
    bytes.reserve(expected);
    entity(bytes);
    return bytes;
}

} // namespace quirn
