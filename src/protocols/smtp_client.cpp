#include "protocols/smtp_client.h"

#include "protocols/message_builder.h"

#include <algorithm>
#include <memory>

namespace quirn {
namespace {

MailSecurity toMailSecurity(ConnectionSecurity s)
{
    switch (s) {
    case ConnectionSecurity::tls:
        return MailSecurity::tls;
    case ConnectionSecurity::startTLS:
        return MailSecurity::startTLS;
    case ConnectionSecurity::none:
        return MailSecurity::none;
    }
    return MailSecurity::tls;
}

QString lineText(const QByteArray &line)
{
    return QString::fromUtf8(line);
}

QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

bool threeDigits(QStringView s, int *code)
{
    if (s.size() < 3)
        return false;
    int v = 0;
    for (int i = 0; i < 3; ++i) {
        if (s[i] < u'0' || s[i] > u'9')
            return false;
        v = v * 10 + (s[i].unicode() - u'0');
    }
    *code = v;
    return true;
}

QString passwordRefused(const SMTPClient::Reply &r)
{
    return QStringLiteral("The outgoing server refused the password (%1 %2).").arg(r.code).arg(r.text);
}

QString oauthRefused(const SMTPClient::Reply &r)
{
    return QStringLiteral("Couldn't sign in to send mail (%1 %2). Sign in again in Settings › Accounts.")
        .arg(r.code)
        .arg(r.text);
}

// Owns the connection for one dialogue: on every way out it is closed.
struct Dialogue {
    std::unique_ptr<MailConnection> conn;
    ~Dialogue()
    {
        if (conn)
            conn->close();
    }
};

void requireUsableAddress(const QString &address, const char *role)
{
    if (!MessageBuilder::isUsableAddress(address)) {
        QString shown = address;
        for (QChar &c : shown)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                c = u' ';
        throw MailNetError::server(QStringLiteral("Can't send %1 \"%2\": that isn't one valid e-mail address (no "
                                                  "spaces, line breaks, commas, quotes or brackets).")
                                       .arg(QLatin1String(role), shown));
    }
}

} // namespace

QString SMTPClient::readReplyLine(MailConnection &conn, ReplyBudget &budget)
{
    // A reply is a handful of lines; a server that sends line after line
    // would otherwise have us collect them for ever.
    if (++budget.lines > maxReplyLines)
        throw MailNetError::protocolError(QStringLiteral("a reply of more than %1 lines").arg(maxReplyLines));
    conn.maxLineBytes = std::min<qsizetype>(conn.maxLineBytes, maxReplyBytes);
    const QByteArray line = conn.readLine();
    budget.bytes += line.size() + 2;
    if (budget.bytes > maxReplyBytes)
        throw MailNetError::protocolError(QStringLiteral("a reply of more than %1 bytes").arg(maxReplyBytes));
    return withoutSecret(lineText(line));
}

QString SMTPClient::withoutSecret(QString text) const
{
    // A server that repeats our sign-in in its answer must not put the
    // secret into an error text: the secret itself and every Base64 form we
    // sent are replaced.
    if (secret.isEmpty())
        return text;
    const QByteArray s = secret.toUtf8();
    const QByteArray user = account.username.toUtf8();
    const QStringList forms = {
        base64("user=" + user + "\x01" + "auth=Bearer " + s + "\x01\x01"),
        base64(QByteArray(1, '\0') + user + QByteArray(1, '\0') + s),
        base64(s),
        secret,
    };
    for (const QString &f : forms)
        text.replace(f, QStringLiteral("***"));
    return text;
}

SMTPClient::Reply SMTPClient::readReply(MailConnection &conn)
{
    Reply reply;
    QString text;
    ReplyBudget budget;
    for (;;) {
        const QString line = readReplyLine(conn, budget);
        int code = 0;
        if (line.size() < 3 || !threeDigits(line, &code))
            continue;
        reply.code = code;
        text += line.mid(4);
        text += u' ';
        if (line.size() > 3 && line[3] == u'-')
            continue;
        reply.text = text.trimmed();
        return reply;
    }
}

QString SMTPClient::expect(MailConnection &conn, int code)
{
    const Reply r = readReply(conn);
    if (r.code != code)
        throw MailNetError::server(QStringLiteral("%1 %2").arg(r.code).arg(r.text));
    return r.text;
}

QStringList SMTPClient::ehlo(MailConnection &conn)
{
    conn.send(QStringLiteral("EHLO quirn.local\r\n"));
    QStringList capabilities;
    ReplyBudget budget;
    for (;;) {
        const QString line = readReplyLine(conn, budget);
        if (line.size() < 3)
            continue;
        capabilities.append(line.mid(4));
        if (line.size() > 3 && line[3] == u'-')
            continue;
        if (!line.startsWith(QLatin1String("250")))
            throw MailNetError::server(line);
        return capabilities;
    }
}

QStringList SMTPClient::greet(MailConnection &conn)
{
    expect(conn, 220);
    QStringList capabilities = ehlo(conn);
    if (account.smtp.security == ConnectionSecurity::startTLS) {
        conn.send(QStringLiteral("STARTTLS\r\n"));
        expect(conn, 220);
        conn.startTLS();
        capabilities = ehlo(conn);
    }
    return capabilities;
}

void SMTPClient::signIn(MailConnection &conn, const QStringList &capabilities)
{
    QString offer = QStringLiteral("AUTH PLAIN LOGIN");
    for (const QString &cap : capabilities) {
        const QString upper = cap.toUpper();
        if (upper.startsWith(QLatin1String("AUTH"))) {
            offer = upper;
            break;
        }
    }
    if (account.auth != AuthKind::password) {
        const QByteArray initial = "user=" + account.username.toUtf8() + "\x01" + "auth=Bearer " + secret.toUtf8() +
                                   "\x01\x01";
        conn.send(QStringLiteral("AUTH XOAUTH2 ") + base64(initial) + QStringLiteral("\r\n"));
        const Reply r = readReply(conn);
        if (r.code == 235)
            return;
        if (r.code == 334) {
            // The server's error challenge: answer it empty and take its
            // final refusal, then report the challenge.
            // The refusal is already known; a server that hangs up instead
            // of sending its final reply changes nothing about it.
            try {
                conn.send(QStringLiteral("\r\n"));
                readReply(conn);
            } catch (const MailNetError &) {
            }
        }
        throw MailNetError::auth(oauthRefused(r));
    }
    Reply r;
    if (offer.contains(QLatin1String("PLAIN"))) {
        const QByteArray plain = QByteArray(1, '\0') + account.username.toUtf8() + QByteArray(1, '\0') + secret.toUtf8();
        conn.send(QStringLiteral("AUTH PLAIN ") + base64(plain) + QStringLiteral("\r\n"));
        r = readReply(conn);
    } else {
        conn.send(QStringLiteral("AUTH LOGIN\r\n"));
        expect(conn, 334);
        conn.send(base64(account.username.toUtf8()) + QStringLiteral("\r\n"));
        expect(conn, 334);
        conn.send(base64(secret.toUtf8()) + QStringLiteral("\r\n"));
        r = readReply(conn);
    }
    if (r.code != 235)
        throw MailNetError::auth(passwordRefused(r));
}

void SMTPClient::verify()
{
    const MailSecurity security = toMailSecurity(account.smtp.security);
    requireSafeCredentialTransport(account.smtp.host, security);
    Dialogue d;
    d.conn = std::make_unique<MailConnection>(account.smtp.host, account.smtp.port, security, extraCaCertificates);
    d.conn->timeout = verifyTimeout;
    const QStringList capabilities = greet(*d.conn);
    // The same mechanism as a send picks, so a server that offers LOGIN only
    // passes the test exactly when it will accept mail.
    signIn(*d.conn, capabilities);
    try {
        d.conn->send(QStringLiteral("QUIT\r\n"));
    } catch (const MailNetError &) {
    }
}

void SMTPClient::send(const QByteArray &raw, const QString &from, const QStringList &recipients)
{
    // Checked again here, whatever built the message: an address reaches a
    // command line verbatim.
    requireUsableAddress(from, "from");
    for (const QString &r : recipients)
        requireUsableAddress(r, "to");

    const MailSecurity security = toMailSecurity(account.smtp.security);
    requireSafeCredentialTransport(account.smtp.host, security);
    Dialogue d;
    d.conn = std::make_unique<MailConnection>(account.smtp.host, account.smtp.port, security, extraCaCertificates);
    MailConnection &conn = *d.conn;
    conn.timeout = sendTimeout;
    const QStringList capabilities = greet(conn);
    signIn(conn, capabilities);

    bool smtpUtf8 = false;
    for (const QString &cap : capabilities)
        if (cap.toUpper().startsWith(QLatin1String("SMTPUTF8")))
            smtpUtf8 = true;
    conn.send(QStringLiteral("MAIL FROM:<") + from + u'>' + (smtpUtf8 ? QStringLiteral(" SMTPUTF8") : QString()) +
              QStringLiteral("\r\n"));
    expect(conn, 250);
    for (const QString &address : recipients) {
        conn.send(QStringLiteral("RCPT TO:<") + address + QStringLiteral(">\r\n"));
        const Reply r = readReply(conn);
        if (r.code != 250 && r.code != 251)
            throw MailNetError::server(QStringLiteral("The server refused ") + address + QStringLiteral(": ") + r.text);
    }
    conn.send(QStringLiteral("DATA\r\n"));
    expect(conn, 354);
    conn.sendBytes(dotStuff(raw));
    conn.send(QStringLiteral(".\r\n"));
    expect(conn, 250);
    try {
        conn.send(QStringLiteral("QUIT\r\n"));
    } catch (const MailNetError &) {
    }
}

QByteArray SMTPClient::dotStuff(QByteArrayView raw)
{
    QByteArray out;
    out.reserve(raw.size() + raw.size() / 64 + 64);
    bool lineStart = true;
    const qsizetype n = raw.size();
    const char *p = raw.data();
    qsizetype i = 0;
    while (i < n) {
        if (lineStart && p[i] == '.')
            out.append('.');
        // Copy the rest of the line in one go.
        qsizetype j = i;
        while (j < n && p[j] != '\r' && p[j] != '\n')
            ++j;
        out.append(p + i, j - i);
        if (j == n) {
            i = j;
            lineStart = false;
            break;
        }
        // CR LF, a bare LF and a lone CR each end a line: a lone CR left as
        // it is could let a server that reads it as a line end see ".", or
        // an unstuffed dot, where the message went on.
        out.append("\r\n", 2);
        i = (p[j] == '\r' && j + 1 < n && p[j + 1] == '\n') ? j + 2 : j + 1;
        lineStart = true;
    }
    if (!out.endsWith("\r\n"))
        out.append("\r\n", 2);
    return out;
}

} // namespace quirn
