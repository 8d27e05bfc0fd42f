#include "protocols/mime_headers.h"

#include "protocols/mime_charset.h"
#include "protocols/mime_parser.h"

namespace quirn {

MIMEHeaders MIMEHeaders::parse(QByteArrayView block)
{
    MIMEHeaders headers;
    const TextEncoding utf8 = TextEncoding::utf8();
    std::optional<QString> decoded = mime_charset::decodeStrict(block, utf8);
    const QString text = decoded ? *decoded : QString::fromLatin1(block);

    QString name;
    QString value;
    bool open = false;
    const QStringView all(text);
    qsizetype pos = 0;
    const qsizetype n = all.size();
    while (pos <= n) {
        qsizetype lf = all.indexOf(u'\n', pos);
        if (lf < 0)
            lf = n;
        QStringView line = all.mid(pos, lf - pos);
        pos = lf + 1;
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        if (line.front() == u' ' || line.front() == u'\t') {
            if (open) {
                value += u' ';
                value += line.trimmed();
            }
            continue;
        }
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        if (open)
            headers.fields.append({name, value.trimmed()});
        name = line.left(colon).trimmed().toString();
        value = line.mid(colon + 1).trimmed().toString();
        open = true;
    }
    if (open)
        headers.fields.append({name, value.trimmed()});
    return headers;
}

std::optional<QString> MIMEHeaders::value(QStringView name) const
{
    for (const auto &field : fields)
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    return std::nullopt;
}

QList<Address> MIMEHeaders::addresses(QStringView name) const
{
    QList<Address> out;
    for (const auto &field : fields)
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            out.append(MIMEParser::parseAddressList(field.second));
    return out;
}

} // namespace quirn
