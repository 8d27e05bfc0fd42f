#include "protocols/message_builder.h"

#include <QLocale>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <optional>

namespace quirn {
namespace {

// RFC 5322 caps a line at 998 bytes. Plain header text longer than this is
// written as encoded words instead (each on a folded line of its own), which
// leaves room on its line for the field name, a MIME type or an address.
constexpr qsizetype kMaxPlainHeaderText = 700;
// A MIME type longer than any real one is not written at all.
constexpr qsizetype kMaxMIMEType = 200;
// Section length of a file name split into RFC 2231 continuations.
constexpr qsizetype kFilenameSection = 60;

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
QString safeMIMEType(const QString &type)
{
    if (type.isEmpty() || type.size() > kMaxMIMEType || hasControl(type) || !type.contains(u'/'))
        return QStringLiteral("application/octet-stream");
    return type;
}

const char kCRLF[] = "\r\n";

QString encodeWords(const QString &text);

// Text that may stand in a header as it is: ASCII without control
// characters but TAB (a raw CR or LF would end the header line), and nothing
// that reads as an encoded word, which every reader would decode into
// something else.
bool isPlainHeaderText(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80 || (isControl(c) && c != u'\t'))
            return false;
    return !text.contains(QLatin1String("=?"));
}

// text folded before some of its blanks (a line ends once it passes 70
// characters), or nothing when a run without blanks is too long to share a
// line with an address. Unfolding gives the text back.
std::optional<QString> foldAtBlanks(const QString &text)
{
    constexpr qsizetype kMaxRun = 400;
    QString out;
    qsizetype lineStart = 0, runStart = 0;
    for (qsizetype i = 1; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u' ')
            continue;
        // text[runStart, i) is one run: a blank (but for the first) and the
        // characters up to the next blank.
        if (i - runStart > kMaxRun)
            return std::nullopt;
        out += QStringView(text).mid(runStart, i - runStart);
        if (i < text.size() && out.size() - lineStart > 70) {
            out += QLatin1String(kCRLF);
            lineStart = out.size();
        }
        runStart = i;
    }
    return out;
}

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
    // too: it must not end the header line. So does a name too long for one
    // line, cut into numbered sections on lines of their own, and a name with
    // a backslash, which readers of the quoted form would take as an escape.
    if (ascii && !hasControl(name) && !name.contains(u'\\') && name.size() <= kMaxPlainHeaderText) {
        dispositionParam = QStringLiteral("filename=\"") + name + u'"';
    } else {
        QString encoded;
        const QByteArray utf8 = name.toUtf8();
        static const char hex[] = "0123456789ABCDEF";
        for (const char ch : utf8) {
            const auto b = static_cast<unsigned char>(ch);
            if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) {
                encoded += QChar(b);
            } else {
                encoded += u'%';
                encoded += QChar(hex[b >> 4]);
                encoded += QChar(hex[b & 15]);
            }
        }
        if (encoded.size() <= kMaxPlainHeaderText) {
            dispositionParam = QStringLiteral("filename*=utf-8''") + encoded;
        } else {
            // Sections end between whole %XX triples.
            QStringList sections;
            qsizetype i = 0;
            while (i < encoded.size()) {
                qsizetype end = std::min(i + kFilenameSection, encoded.size());
                if (end < encoded.size()) {
                    if (encoded[end - 1] == u'%')
                        end -= 1;
                    else if (end >= 2 && encoded[end - 2] == u'%')
                        end -= 2;
                }
                sections.append(encoded.mid(i, end - i));
                i = end;
            }
            for (qsizetype k = 0; k < sections.size(); ++k) {
                if (k > 0)
                    dispositionParam += QStringLiteral(";\r\n ");
                dispositionParam += QStringLiteral("filename*%1*=").arg(k) +
                                    (k == 0 ? QStringLiteral("utf-8''") : QString()) + sections[k];
            }
        }
    }
    QString out = QStringLiteral("Content-Type: ") + safeMIMEType(a.mimeType) + QStringLiteral("; name=\"") +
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
    // One addr-spec and nothing else: a comma, semicolon or any other special
    // outside a quoted local part would make a header show recipients (or a
    // group) that the envelope never names. Longer than a path may be
    // (RFC 5321) is refused too.
    static const QString specials = QStringLiteral(",;:\"()[]\\<>@");
    auto plainChar = [](QChar c) { return !isControl(c) && !c.isSpace() && !specials.contains(c); };
    const qsizetype n = email.size();
    if (n == 0 || n > 254)
        return false;
    qsizetype i = 0;
    if (email[0] == u'"') {
        // A quoted local part: any printable character, a backslash escaping
        // the one after it.
        for (i = 1; i < n && email[i] != u'"'; ++i) {
            if (isControl(email[i]))
                return false;
            if (email[i] == u'\\' && (++i == n || isControl(email[i])))
                return false;
        }
        if (i == n || i == 1)
            return false;
        ++i;
    } else {
        while (i < n && plainChar(email[i]))
            ++i;
        if (i == 0)
            return false;
    }
    if (i == n || email[i] != u'@' || i + 1 == n)
        return false;
    for (++i; i < n; ++i)
        if (!plainChar(email[i]))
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
    if (isPlainHeaderText(text) && text.size() <= kMaxPlainHeaderText)
        return text;
    return encodeWords(text);
}

namespace {

QString encodeWords(const QString &text)
{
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

} // namespace

QString MessageBuilder::formatAddress(const Address &address)
{
    const QString email = withoutControls(address.email);
    if (!address.name || address.name->isEmpty())
        return email;
    const QString &name = *address.name;
    if (!isPlainHeaderText(name))
        return encodeWords(name) + QStringLiteral(" <") + email + u'>';
    // RFC 5322's specials; inside the quotes a backslash would escape what
    // follows it (the closing quote, swallowing the next recipient), so it
    // is escaped itself.
    static const QString specials = QStringLiteral(",;<>\"@().:[]\\");
    bool special = false;
    for (QChar c : name)
        special = special || specials.contains(c);
    QString shown = name;
    if (special) {
        shown.remove(u'"');
        shown.replace(u'\\', QStringLiteral("\\\\"));
    }
    if (shown.size() > kMaxPlainHeaderText) {
        const std::optional<QString> folded = foldAtBlanks(shown);
        if (!folded)
            return encodeWords(name) + QStringLiteral(" <") + email + u'>';
        shown = *folded;
    }
    if (special)
        return u'"' + shown + QStringLiteral("\" <") + email + u'>';
    return shown + QStringLiteral(" <") + email + u'>';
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
    // An identifier can be neither folded nor encoded; one too long for a
    // line (a hostile message's Message-ID) is left out of the threading
    // headers rather than written as a line no server has to accept.
    auto fits = [](const QString &id) { return id.size() <= kMaxPlainHeaderText; };
    if (inReplyTo && fits(*inReplyTo))
        line(QStringLiteral("In-Reply-To"), withoutControls(*inReplyTo));
    QStringList refs;
    for (const QString &r : references)
        if (fits(r))
            refs.append(withoutControls(r));
    if (!refs.isEmpty())
        line(QStringLiteral("References"), refs.join(QStringLiteral("\r\n ")));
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
