/*
 * Turns the text of an address header into Address values. parseAddressList cuts the text at
 * separators and hands each piece to parseAddress, which tries a name with angle brackets, then an
 * address with a name in parentheses, then a bare address. A piece with no @ in its address part
 * yields nothing, so the list drops it and keeps the others.
 */
#include "protocols/mime_parser.h"

namespace quirn {
namespace {

QStringView trimChars(QStringView s, QStringView chars)
{
    while (!s.isEmpty() && chars.contains(s.front()))
        s = s.sliced(1);
    while (!s.isEmpty() && chars.contains(s.back()))
        s.chop(1);
    return s;
}

} // namespace

std::optional<Address> MIMEParser::parseAddress(QStringView input)
{
    QStringView text = input.trimmed();
    const qsizetype colon = text.indexOf(u':');
    if (colon >= 0 && !text.contains(u'<') && !text.left(colon).contains(u'@'))
        text = text.mid(colon + 1).trimmed();
    if (text.isEmpty())
        return std::nullopt;

    const qsizetype lt = text.lastIndexOf(u'<');
    const qsizetype gt = text.lastIndexOf(u'>');
    if (lt >= 0 && gt >= 0 && lt < gt) {
        const QString email = text.mid(lt + 1, gt - lt - 1).trimmed().toString();
        if (!email.contains(u'@'))
            return std::nullopt;
        QString name = text.left(lt).trimmed().toString();
        if (name.size() > 1 && name.startsWith(u'"') && name.endsWith(u'"'))
            name = name.mid(1, name.size() - 2);
        // The outer quotes are already gone here, so an encoded word inside them is decoded too;
        // escaped quotes are resolved after that.
        name = decodeEncodedWords(name);
        name.replace(QLatin1String("\\\""), QLatin1String("\""));
        name = name.trimmed();
        Address a;
        a.email = email;
        if (!name.isEmpty())
            a.name = name;
        return a;
    }
    const qsizetype paren = text.indexOf(u'(');
    if (paren >= 0) {
        const QString email = text.left(paren).trimmed().toString();
        if (!email.contains(u'@'))
            return std::nullopt;
        Address a;
        a.email = email;
        a.name = decodeEncodedWords(trimChars(text.mid(paren + 1), u") ").toString());
        return a;
    }
    if (!text.contains(u'@'))
        return std::nullopt;
    Address a;
    a.email = trimChars(text, u"\"' ").toString();
    return a;
}

QList<Address> MIMEParser::parseAddressList(QStringView text)
{
    QList<Address> out;
    bool quoted = false;
    int depth = 0;
    qsizetype start = 0;
    auto take = [&](qsizetype end) {
        if (auto a = parseAddress(text.mid(start, end - start)))
            out.append(std::move(*a));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted) {
            if (c == u'<')
                ++depth;
            else if (c == u'>')
                depth = std::max(0, depth - 1);
            else if ((c == u',' || c == u';') && depth == 0) {
                take(i);
                start = i + 1;
                quoted = false;
                depth = 0;
            }
        }
    }
    // The last piece has no separator behind it. After a trailing comma it is empty and
    // parseAddress rejects it.
    take(text.size());
    return out;
}

} // namespace quirn
