#include "protocols/mime_parser.h"

#include <algorithm>
#include <cstring>

namespace quirn {
namespace {

bool isSpaceByte(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

constexpr signed char kBase64Invalid = -1;
struct Base64Table {
    signed char value[256];
    constexpr Base64Table() : value()
    {
        for (int i = 0; i < 256; ++i)
            value[i] = kBase64Invalid;
        const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    }
};
constexpr Base64Table kBase64;

// Strict base64 of the symbols before any padding: every symbol must be in
// the alphabet and the count may not leave a single dangling symbol.
std::optional<QByteArray> decodeBase64Symbols(QByteArrayView in, bool skipSpace, bool stopAtEquals,
                                              qsizetype *consumedSymbols = nullptr)
{
    QByteArray out;
    out.resize(in.size() / 4 * 3 + 3);
    char *dst = out.data();
    quint32 acc = 0;
    int bits = 0;
    qsizetype symbols = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(in.data());
    const auto *end = p + in.size();
    for (; p < end; ++p) {
        const unsigned char c = *p;
        const signed char v = kBase64.value[c];
        if (v == kBase64Invalid) [[unlikely]] {
            if (skipSpace && isSpaceByte(static_cast<char>(c)))
                continue;
            if (stopAtEquals && c == '=')
                break;
            return std::nullopt;
        }
        acc = (acc << 6) | static_cast<quint32>(v);
        bits += 6;
        ++symbols;
        if (bits >= 8) {
            bits -= 8;
            *dst++ = static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    if (symbols % 4 == 1)
        return std::nullopt;
    if (consumedSymbols)
        *consumedSymbols = symbols;
    out.resize(dst - out.data());
    return out;
}

// Base64 that must be well formed as a whole: a multiple of four characters,
// padding only at the end.
std::optional<QByteArray> decodeBase64Strict(QByteArrayView in)
{
    if (in.size() % 4 != 0)
        return std::nullopt;
    qsizetype pad = 0;
    while (pad < 2 && pad < in.size() && in[in.size() - 1 - pad] == '=')
        ++pad;
    const QByteArrayView symbols = in.first(in.size() - pad);
    if (symbols.size() % 4 == 1)
        return std::nullopt;
    return decodeBase64Symbols(symbols, false, false);
}

QString trimmedLower(QStringView s)
{
    return s.trimmed().toString().toLower();
}

// A quote toggles the quoted state and stays in the piece.
QList<QStringView> splitOutsideQuotes(QStringView value, QChar separator)
{
    QList<QStringView> pieces;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'"')
            quoted = !quoted;
        else if (c == separator && !quoted) {
            pieces.append(value.mid(start, i - start));
            start = i + 1;
        }
    }
    pieces.append(value.mid(start));
    return pieces;
}

bool allDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

MIMEPart parseAt(QByteArrayView raw, int depth)
{
    MIMEPart part;
    const auto [head, body] = MIMEParser::splitHeaderAndBody(raw);
    part.headers = MIMEHeaders::parse(head);
    auto [type, params] = MIMEParser::headerParams(part.headers.value(u"Content-Type"));
    part.contentType = type.isEmpty() ? QStringLiteral("text/plain") : type;
    part.params = std::move(params);
    const QString encoding = trimmedLower(part.headers.value(u"Content-Transfer-Encoding").value_or(QString()));
    const bool canNest = depth < MIMEParser::kMaxDepth;

    if (canNest && part.contentType.startsWith(u"multipart/") && part.params.contains(QStringLiteral("boundary"))) {
        const QList<QByteArrayView> pieces = MIMEParser::splitMultipart(body, part.params.value(QStringLiteral("boundary")));
        part.children.reserve(pieces.size());
        for (const QByteArrayView piece : pieces)
            part.children.append(parseAt(piece, depth + 1));
    } else if (canNest && part.contentType == u"message/rfc822") {
        part.body = MIMEParser::decodeTransfer(body, encoding);
        part.children.append(parseAt(QByteArrayView(part.body), depth + 1));
    } else {
        part.body = MIMEParser::decodeTransfer(body, encoding);
    }
    return part;
}

QString dispositionValue(const MIMEPart &part)
{
    return MIMEParser::headerParams(part.headers.value(u"Content-Disposition")).first;
}

} // namespace

MIMEPart MIMEParser::parse(QByteArrayView raw)
{
    return parseAt(raw, 0);
}

ParsedMessage MIMEParser::read(QByteArrayView raw)
{
    const MIMEPart root = parse(raw);
    ParsedMessage message;
    message.headers = root.headers;
    int counter = 0;
    parsedMessage(root, false, counter, message);
    return message;
}

QPair<QByteArrayView, QByteArrayView> MIMEParser::splitHeaderAndBody(QByteArrayView data)
{
    if (data.size() < 2)
        return {data, {}};
    // An entity that opens with its empty line has no header fields; without
    // this its whole content would be taken for a header block and lost.
    if (data[0] == '\n')
        return {data.first(0), data.sliced(1)};
    if (data[0] == '\r' && data[1] == '\n')
        return {data.first(0), data.sliced(2)};
    const char *begin = data.data();
    const qsizetype n = data.size();
    qsizetype from = 0;
    while (from < n) {
        const void *hit = std::memchr(begin + from, '\n', static_cast<size_t>(n - from));
        if (!hit)
            break;
        const qsizetype lf = static_cast<const char *>(hit) - begin;
        if (lf + 1 < n && data[lf + 1] == '\n')
            return {data.first(lf), data.sliced(lf + 2)};
        if (lf + 2 < n && data[lf + 1] == '\r' && data[lf + 2] == '\n')
            return {data.first(lf), data.sliced(lf + 3)};
        from = lf + 1;
    }
    return {data, {}};
}

QPair<QString, QMap<QString, QString>> MIMEParser::headerParams(const std::optional<QString> &value)
{
    QMap<QString, QString> params;
    if (!value)
        return {QStringLiteral("text/plain"), params};

    struct Section {
        int number;
        QString value;
        bool extended;
    };
    QMap<QString, QList<Section>> sections;

    const QList<QStringView> pieces = splitOutsideQuotes(*value, u';');
    const QString main = trimmedLower(pieces.first());
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QStringView piece = pieces[i];
        const qsizetype eq = piece.indexOf(u'=');
        if (eq < 0)
            continue;
        QString name = trimmedLower(piece.left(eq));
        QString val = piece.mid(eq + 1).trimmed().toString();
        if (val.size() > 1 && val.startsWith(u'"') && val.endsWith(u'"'))
            val = val.mid(1, val.size() - 2);
        bool extended = false;
        if (name.endsWith(u'*')) {
            extended = true;
            name.chop(1);
        }
        const qsizetype star = name.indexOf(u'*');
        if (star >= 0 && allDigits(QStringView(name).mid(star + 1))) {
            bool ok = false;
            const int number = QStringView(name).mid(star + 1).toInt(&ok);
            // A section number too long for an int still sorts last.
            sections[name.left(star)].append({ok ? number : INT_MAX, val, extended});
            continue;
        }
        params.insert(name, extended ? decodeRFC2231(val) : val);
    }
    for (auto it = sections.begin(); it != sections.end(); ++it) {
        QList<Section> &group = it.value();
        std::stable_sort(group.begin(), group.end(),
                         [](const Section &a, const Section &b) { return a.number < b.number; });
        QString joined;
        for (const Section &s : group)
            joined += s.value;
        params.insert(it.key(), group.first().extended ? decodeRFC2231(joined) : joined);
    }
    return {main, params};
}

QString MIMEParser::decodeRFC2231(QStringView value)
{
    QString charset = QStringLiteral("utf-8");
    QStringView text = value;
    const qsizetype first = value.indexOf(u'\'');
    if (first >= 0) {
        const qsizetype second = value.indexOf(u'\'', first + 1);
        if (second >= 0) {
            charset = value.left(first).toString();
            text = value.mid(second + 1);
        }
    }
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '%' && i + 2 < utf8.size()) {
            const int hi = hexValue(utf8[i + 1]);
            const int lo = hexValue(utf8[i + 2]);
            if (hi >= 0 && lo >= 0) {
                bytes.append(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        bytes.append(utf8[i]);
    }
    return mime_charset::decodeWithFallback(bytes, charset);
}

QList<QByteArrayView> MIMEParser::splitMultipart(QByteArrayView body, QStringView boundary)
{
    QList<QByteArrayView> pieces;
    const QByteArray delimiter = "--" + boundary.toUtf8();
    const qsizetype dl = delimiter.size();
    const qsizetype n = body.size();
    if (n < dl)
        return pieces;

    const char *data = body.data();
    qsizetype pieceStart = -1;  // start of the current piece, once a delimiter was seen
    bool closed = false;
    qsizetype pos = 0;  // a line start
    while (n - pos >= dl) {
        if (std::memcmp(data + pos, delimiter.constData(), static_cast<size_t>(dl)) == 0) {
            if (pieceStart >= 0) {
                qsizetype end = pos;
                if (end > pieceStart && data[end - 1] == '\n')
                    --end;
                if (end > pieceStart && data[end - 1] == '\r')
                    --end;
                pieces.append(body.sliced(pieceStart, end - pieceStart));
            }
            if (n - pos >= dl + 2 && data[pos + dl] == '-' && data[pos + dl + 1] == '-') {
                closed = true;
                break;
            }
            const void *lf = std::memchr(data + pos + dl, '\n', static_cast<size_t>(n - pos - dl));
            pieceStart = lf ? static_cast<const char *>(lf) - data + 1 : n;
            pos = pieceStart;
            continue;
        }
        const void *lf = std::memchr(data + pos, '\n', static_cast<size_t>(n - pos));
        if (!lf)
            break;
        pos = static_cast<const char *>(lf) - data + 1;
    }
    if (!closed && pieceStart >= 0 && pieceStart < n)
        pieces.append(body.sliced(pieceStart));
    return pieces;
}

QByteArray MIMEParser::decodeTransfer(QByteArrayView body, QStringView rawEncoding)
{
    const QString encoding = trimmedLower(rawEncoding);
    if (encoding == u"base64") {
        if (auto decoded = decodeBase64Symbols(body, true, true))
            return *decoded;
        return body.toByteArray();
    }
    if (encoding == u"quoted-printable")
        return decodeQuotedPrintable(body, false);
    return body.toByteArray();
}

QByteArray MIMEParser::decodeQuotedPrintable(QByteArrayView data, bool underscoreAsSpace)
{
    QByteArray out;
    out.resize(data.size());
    char *dst = out.data();
    const qsizetype n = data.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = data[i];
        if (c == '=') {
            if (i + 1 < n && data[i + 1] == '\n') {
                i += 1;
                continue;
            }
            if (i + 1 < n && data[i + 1] == '\r') {
                i += (i + 2 < n && data[i + 2] == '\n') ? 2 : 1;
                continue;
            }
            if (i + 2 < n) {
                const int hi = hexValue(data[i + 1]);
                const int lo = hexValue(data[i + 2]);
                if (hi >= 0 && lo >= 0) {
                    *dst++ = static_cast<char>(hi * 16 + lo);
                    i += 2;
                    continue;
                }
            }
            *dst++ = c;
            continue;
        }
        *dst++ = (underscoreAsSpace && c == '_') ? ' ' : c;
    }
    out.resize(dst - out.data());
    return out;
}

TextEncoding MIMEParser::encodingForCharset(QStringView name)
{
    return mime_charset::encodingForCharset(name);
}

QString MIMEParser::decodeText(const MIMEPart &part)
{
    return mime_charset::decodeWithFallback(part.body, part.params.value(QStringLiteral("charset")));
}

namespace {

// indexOf over one text whose start positions only grow, remembering the
// last answer, so rescanning after an incomplete encoded word stays linear.
class ForwardFinder {
public:
    ForwardFinder(QStringView text, QStringView needle) : text_(text), needle_(needle) {}
    qsizetype find(qsizetype from)
    {
        if (from_ >= 0 && from >= from_ && (result_ < 0 || from <= result_))
            return result_;
        from_ = from;
        result_ = text_.indexOf(needle_, from);
        return result_;
    }

private:
    QStringView text_;
    QStringView needle_;
    qsizetype from_ = -1;
    qsizetype result_ = -1;
};

bool onlyFoldingSpace(QStringView s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
    });
}

} // namespace

QString MIMEParser::decodeEncodedWords(const QString &text)
{
    if (!text.contains(QLatin1String("=?")))
        return text;
    const QStringView all(text);
    ForwardFinder opener(all, u"=?");
    ForwardFinder firstMark(all, u"?");
    ForwardFinder secondMark(all, u"?");
    ForwardFinder closer(all, u"?=");

    QString out;
    out.reserve(text.size());
    qsizetype plainStart = 0;  // plain text runs from here to the next complete word
    qsizetype scan = 0;
    bool afterWord = false;
    while (true) {
        const qsizetype start = opener.find(scan);
        if (start < 0)
            break;
        const qsizetype q1 = firstMark.find(start + 2);
        const qsizetype q2 = q1 < 0 ? -1 : secondMark.find(q1 + 1);
        const qsizetype end = q2 < 0 ? -1 : closer.find(q2 + 1);
        if (end < 0) {
            scan = start + 2;
            continue;
        }
        const QStringView plain = all.mid(plainStart, start - plainStart);
        if (!(afterWord && onlyFoldingSpace(plain)))
            out += plain;

        QStringView charset = all.mid(start + 2, q1 - start - 2);
        const qsizetype star = charset.indexOf(u'*');
        if (star >= 0)
            charset = charset.left(star);
        const QString encoding = all.mid(q1 + 1, q2 - q1 - 1).toString().toUpper();
        const QByteArray encoded = all.mid(q2 + 1, end - q2 - 1).toUtf8();
        QByteArray bytes;
        if (encoding == u"B") {
            QByteArray padded = encoded;
            while (padded.size() % 4 != 0)
                padded.append('=');
            auto decoded = decodeBase64Strict(padded);
            bytes = decoded ? *decoded : encoded;
        } else {
            bytes = decodeQuotedPrintable(encoded, true);
        }
        out += mime_charset::decodeWithFallback(bytes, charset);
        afterWord = true;
        plainStart = end + 2;
        scan = end + 2;
    }
    out += all.mid(plainStart);
    return out;
}

bool MIMEParser::isAttachment(const MIMEPart &part)
{
    const auto [disposition, dispParams] = headerParams(part.headers.value(u"Content-Disposition"));
    if (disposition == u"attachment")
        return true;
    const QString &type = part.contentType;
    if (type.startsWith(u"multipart/") || type == u"text/plain" || type == u"text/html")
        return false;
    if (dispParams.contains(QStringLiteral("filename")) || part.params.contains(QStringLiteral("name")))
        return true;
    return !type.startsWith(u"text/");
}

namespace {
// A name is shown, saved to disk and searched: control characters (a NUL
// ends SQLite's LIKE, a line break splits the stored name list) never belong.
QString withoutControlCharacters(QString name)
{
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    return name;
}
} // namespace

QString MIMEParser::attachmentFilename(const MIMEPart &part)
{
    const auto dispParams = headerParams(part.headers.value(u"Content-Disposition")).second;
    QString name;
    if (auto it = dispParams.constFind(QStringLiteral("filename")); it != dispParams.constEnd())
        name = *it;
    else if (auto jt = part.params.constFind(QStringLiteral("name")); jt != part.params.constEnd())
        name = *jt;
    else
        name = QStringLiteral("attachment");
    return withoutControlCharacters(decodeEncodedWords(name));
}

void MIMEParser::parsedMessage(const MIMEPart &part, bool inAlternative, int &counter, ParsedMessage &message)
{
    const QString &type = part.contentType;
    if (!part.children.isEmpty() && type != u"message/rfc822") {
        const bool alternative = type == u"multipart/alternative";
        for (const MIMEPart &child : part.children)
            parsedMessage(child, alternative, counter, message);
        return;
    }
    if (type == u"message/rfc822" && !part.children.isEmpty()) {
        Attachment a;
        a.index = ++counter;
        const auto subject = part.children.first().headers.value(u"Subject");
        a.filename = withoutControlCharacters(subject ? decodeEncodedWords(*subject) : QStringLiteral("message")) +
                     QStringLiteral(".eml");
        a.mimeType = QStringLiteral("message/rfc822");
        a.size = part.body.size();
        a.inline_ = false;
        a.data = part.body;
        message.attachments.append(std::move(a));
        return;
    }
    if (type == u"text/calendar") {
        message.invite = decodeText(part);
        if (!isAttachment(part))
            return;
    }
    if ((type == u"text/html" || type == u"text/plain") && dispositionValue(part) != u"attachment") {
        const QString text = decodeText(part);
        // Joined in place: rebuilding the whole text for every part would
        // make a message of many small parts quadratic.
        if (type == u"text/html") {
            if (!message.html || message.html->isEmpty())
                message.html = text;
            else
                message.html->append(QLatin1String("<br>")).append(text);
        } else if (inAlternative) {
            if (!message.text)
                message.text = text;
        } else {
            if (!message.text || message.text->isEmpty())
                message.text = text;
            else
                message.text->append(QLatin1String("\n\n")).append(text);
        }
        return;
    }
    Attachment a;
    a.index = ++counter;
    a.filename = attachmentFilename(part);
    a.mimeType = type;
    a.size = part.body.size();
    if (auto cid = part.headers.value(u"Content-ID")) {
        QStringView v(*cid);
        auto trimChar = [](QChar c) { return c == u'<' || c == u'>' || c == u' '; };
        while (!v.isEmpty() && trimChar(v.front()))
            v = v.sliced(1);
        while (!v.isEmpty() && trimChar(v.back()))
            v.chop(1);
        a.contentID = v.toString();
    }
    a.inline_ = a.contentID.has_value() && dispositionValue(part) != u"attachment";
    a.data = part.body;
    message.attachments.append(std::move(a));
}

} // namespace quirn
