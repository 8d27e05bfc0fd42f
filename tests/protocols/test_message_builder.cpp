/*
 * Checks the messages that MessageBuilder writes, partly against exact text and partly by reading
 * them back with the project's own MIMEParser and with Python's email package. Tests that build a
 * whole message start from one small valid message and change just the fields under test. The raw
 * bytes get a line check of their own, since a lenient parser may accept bad line ends. The two
 * Python tests write each message to a fresh directory, run the dump script once over it and
 * compare its JSON with what went in.
 */
#include "protocols/message_builder.h"
#include "protocols/mime_parser.h"
#include "support/test_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace quirn;

namespace {

// Takes `size` from the data, so the two agree. With the defaults the result is a plain
// attachment: no Content-ID and not inline.
Attachment file(const QString &name, const QString &type, const QByteArray &data,
                std::optional<QString> cid = std::nullopt, bool isInline = false)
{
    Attachment a;
    a.filename = name;
    a.mimeType = type;
    a.data = data;
    a.size = data.size();
    a.contentID = cid;
    a.inline_ = isInline;
    return a;
}

// A message that passes check() as it stands, so a refusal in a test comes from the field that
// test changed. The Message-ID and date are fixed, which keeps two builds comparable.
MessageBuilder basic()
{
    MessageBuilder b;
    b.from = {QStringLiteral("Alice Example"), QStringLiteral("alice@example.org")};
    b.to = {{std::nullopt, QStringLiteral("bob@example.net")}};
    b.subject = QStringLiteral("Hello");
    b.text = QStringLiteral("Hi Bob\n");
    b.messageID = QStringLiteral("<id-1@example.org>");
    // The instant lies well inside 2026, so the year in the header pattern further down holds in
    // whatever time zone the date is written.
    b.date = QDateTime::fromSecsSinceEpoch(1772543109, Qt::UTC);
    return b;
}

// Repeatable test bytes that cover the whole 0 to 255 range once `n` is large enough; another seed
// shifts the values. The `i >> 3` term stretches the pattern: without it the bytes would repeat
// every 256, with it every 2048, so a swapped or doubled block is easier to notice in the hash.
QByteArray binary(int n, int seed)
{
    QByteArray out(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 3)) & 0xFF);
    return out;
}

// Line rules every built message keeps: CR LF only, no line over 998 bytes,
// base64 blocks in lines of exactly 76 characters but their last.
void expectWellFormedLines(const QByteArray &raw)
{
    // An ASSERT in this helper leaves only the helper; the calling test carries on with its other
    // checks.
    ASSERT_TRUE(raw.endsWith("\r\n"));
    // Both directions are needed: the first check finds an LF without a CR, the second a CR
    // without an LF.
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\n')
            ASSERT_TRUE(i > 0 && raw[i - 1] == '\r') << "bare LF at " << i;
        if (raw[i] == '\r')
            ASSERT_TRUE(i + 1 < raw.size() && raw[i + 1] == '\n') << "lone CR at " << i;
    }
    const QList<QByteArray> lines = raw.chopped(2).split('\n');
    static const QRegularExpression base64Line(QStringLiteral("^[A-Za-z0-9+/]+=*$"));
    // Lengths of the neighbouring lines that look like base64. When a different line follows,
    // every length but the last must be 76: 76, 76, 4 passes, while 76, 4, 76 fails at the second
    // line.
    QList<qsizetype> run;
    auto endRun = [&] {
        for (qsizetype k = 0; k + 1 < run.size(); ++k)
            EXPECT_EQ(run[k], 76) << "base64 line " << k << " of a block";
        if (!run.isEmpty())
            EXPECT_LE(run.last(), 76);
        run.clear();
    };
    for (QByteArray line : lines) {
        line.chop(1);  // the CR
        EXPECT_LE(line.size(), 998);
        // Base64 comes in groups of four characters, so a shorter line is not counted as part of a
        // block.
        if (base64Line.match(QString::fromLatin1(line)).hasMatch() && line.size() >= 4)
            run.append(line.size());
        else
            endRun();
    }
    // A block that reaches the end of the message has no other line after it to close the run.
    endRun();
}

// A hex digest lets attachment contents be compared with the dump script's output without carrying
// the bytes through JSON.
QString sha(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// A missing name and an empty one both become null, because both are written as the bare address
// and can't be told apart when read back.
QJsonArray addressJSON(const QList<Address> &list)
{
    QJsonArray out;
    for (const Address &a : list)
        out.append(QJsonObject{{"name", a.name && !a.name->isEmpty() ? QJsonValue(*a.name) : QJsonValue()},
                               {"email", a.email}});
    return out;
}

} // namespace

TEST(MessageBuilder, EncodesHeaderWordsInWholeCharactersOfAtMost42Bytes)
{
    // Printable ASCII stays as it is. A single character outside ASCII, a line break or another
    // control character makes the whole text go into encoded words, which is what keeps `a\r\nBcc:
    // x@y` from starting a header line.
    EXPECT_EQ(MessageBuilder::encodeHeaderWords(QStringLiteral("plain ASCII")), QStringLiteral("plain ASCII"));
    EXPECT_EQ(MessageBuilder::encodeHeaderWords(QString::fromUtf8("Grüße")), QStringLiteral("=?UTF-8?B?R3LDvMOfZQ==?="));
    EXPECT_EQ(MessageBuilder::encodeHeaderWords(QStringLiteral("a\r\nBcc: x@y")),
              QStringLiteral("=?UTF-8?B?YQ0KQmNjOiB4QHk=?="));
    EXPECT_EQ(MessageBuilder::encodeHeaderWords(QStringLiteral("bell\x07")), QStringLiteral("=?UTF-8?B?YmVsbAc=?="));

    // A family emoji is one character of 25 bytes: it is never split.
    const QString family = QString::fromUtf8("\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"
                                             "\xe2\x80\x8d\xf0\x9f\x91\xa6");
    // The text before the emoji takes 38 bytes and each family 25. No two of these four pieces fit
    // into 42 bytes together (38 + 25 = 63, 25 + 25 = 50), so the builder has to break between
    // them.
    const QString subject = QStringLiteral("A longer subject line with one ü and ") + family + family + family;
    const QString encoded = MessageBuilder::encodeHeaderWords(subject);
    QString decoded;
    for (const QString &word : encoded.split(QStringLiteral("\r\n "))) {
        ASSERT_TRUE(word.startsWith(QStringLiteral("=?UTF-8?B?")) && word.endsWith(QStringLiteral("?=")));
        // 42 bytes give 56 base64 characters; with the 10 of `=?UTF-8?B?` and the 2 of `?=` that
        // makes 68.
        EXPECT_LE(word.size(), 68);
        const QByteArray bytes = QByteArray::fromBase64(word.mid(10, word.size() - 12).toLatin1());
        EXPECT_LE(bytes.size(), 42);
        // fromUtf8() puts a replacement character where a sequence is cut, so encoding the result
        // again gives other bytes if the word ended in the middle of one.
        EXPECT_TRUE(QString::fromUtf8(bytes).toUtf8() == bytes) << "a word ends inside a character";
        decoded += QString::fromUtf8(bytes);
    }
    EXPECT_EQ(decoded, subject);
    // The subject has 38 + 75 = 113 bytes, more than two words of 42 can hold.
    EXPECT_GT(encoded.count(QStringLiteral("=?UTF-8?B?")), 2);
}

TEST(MessageBuilder, FormatsAddresses)
{
    // A comma or full stop forces quotes around the name, since a bare comma would end the
    // address. Double quotes inside a name are dropped, not escaped. A name outside ASCII becomes
    // an encoded word and is left unquoted, because readers don't decode encoded words inside
    // quotes.
    struct Case {
        Address in;
        QString out;
    } cases[] = {
        {{std::nullopt, "a@x.org"}, "a@x.org"},
        {{"", "a@x.org"}, "a@x.org"},
        {{"Ann Lee", "a@x.org"}, "Ann Lee <a@x.org>"},
        {{"Lee, Ann", "a@x.org"}, "\"Lee, Ann\" <a@x.org>"},
        {{"Ann \"the\" Lee", "a@x.org"}, "\"Ann the Lee\" <a@x.org>"},
        {{"Dr. Lee", "a@x.org"}, "\"Dr. Lee\" <a@x.org>"},
        {{QString::fromUtf8("Jörg"), "j@x.de"}, "=?UTF-8?B?SsO2cmc=?= <j@x.de>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MessageBuilder::formatAddress(c.in), c.out) << c.out.toStdString();
}

TEST(MessageBuilder, AcceptsExactlyOneAddrSpecAsAnAddress)
{
    const struct {
        const char *address;
        bool usable;
    } cases[] = {
        {"bob@example.net", true},
        {"first.last+tag@sub.example.org", true},
        {"\"a,b\"@x.org", true},
        {"\"john doe\"@x.org", true},
        {"\"a\\\"b\"@x.org", true},
        {"j\u00f6rg@b\u00fccher.example", true},
        {"boss@corp.example,leak@evil.example", false},
        {"a@x.org;b@y.org", false},
        {"grp:a@x.org", false},
        {"a\"b@x.org", false},
        {"a(c)@x.org", false},
        {"a@[192.0.2.1]", false},
        {"a\\b@x.org", false},
        {"a@b@x.org", false},
        {"a b@x.org", false},
        {"a@x.org ", false},
        {"\"unclosed@x.org", false},
        {"\"\"@x.org", false},
        {"@x.org", false},
        {"a@", false},
        {"<a@x.org>", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MessageBuilder::isUsableAddress(QString::fromUtf8(c.address)), c.usable) << c.address;
    // The longest accepted address: 64 + 1 + 185 + 4 = 254 characters. The next line has one more
    // and is refused.
    EXPECT_TRUE(MessageBuilder::isUsableAddress(QString(64, u'l') + "@" + QString(185, u'd') + ".org"));
    EXPECT_FALSE(MessageBuilder::isUsableAddress(QString(64, u'l') + "@" + QString(186, u'd') + ".org"));
}

// Python's email package must see exactly the recipients a message names,
// whatever their display names hold.
TEST(MessageBuilder, PythonSeesExactlyTheRecipientsMeant)
{
    using Row = QList<QPair<std::optional<QString>, QString>>;  // name, address as Python must read them
    // Longer than the 998 bytes a line may hold, so the quoted name must be folded, and full of
    // commas and brackets that would split the list if the quoting broke at a fold.
    QString longName;
    for (int i = 0; longName.size() < 1100; ++i)
        longName += QString("Member %1, (team) ").arg(i);
    longName += "\\end";
    // `to` is what the builder gets and `seen` what Python must read; they differ only where
    // double quotes are dropped. The second recipient in most rows shows whether the first name
    // swallows it: an unescaped backslash at the end of `Smith, J\` would escape the closing quote
    // and take the next address along. Names that look like encoded words must come back as typed,
    // not decoded.
    const struct {
        const char *name;
        QList<Address> to;
        Row seen;
    } cases[] = {
        {"backslash closing a quoted name",
         {{"Smith, J\\", "j@x.org"}, {std::nullopt, "b@x.org"}},
         {{"Smith, J\\", "j@x.org"}, {std::nullopt, "b@x.org"}}},
        {"backslash alone", {{"Back\\slash", "b@x.org"}, {"C", "c@x.org"}}, {{"Back\\slash", "b@x.org"}, {"C", "c@x.org"}}},
        {"semicolon and comma",
         {{"Semi; colon", "s@x.org"}, {"Lee, Ann", "a@x.org"}},
         {{"Semi; colon", "s@x.org"}, {"Lee, Ann", "a@x.org"}}},
        {"quotes are dropped, nothing else", {{"Ann \"the\" Lee, Jr", "a@x.org"}, {std::nullopt, "n@x.org"}},
         {{"Ann the Lee, Jr", "a@x.org"}, {std::nullopt, "n@x.org"}}},
        {"brackets", {{"[Team] (ops) <x>", "t@x.org"}}, {{"[Team] (ops) <x>", "t@x.org"}}},
        {"text that reads as an encoded word",
         {{"=?UTF-8?B?Qm9zcw==?=", "boss@x.org"}, {"=?utf-8?q?x?=, y", "y@x.org"}},
         {{"=?UTF-8?B?Qm9zcw==?=", "boss@x.org"}, {"=?utf-8?q?x?=, y", "y@x.org"}}},
        {"encoded name with a comma",
         {{QString::fromUtf8("Müller, Jörg"), "m@x.org"}, {std::nullopt, "c@y.org"}},
         {{QString::fromUtf8("Müller, Jörg"), "m@x.org"}, {std::nullopt, "c@y.org"}}},
        {"quoted local part", {{"Q", "\"a,b\"@x.org"}, {std::nullopt, "z@x.org"}},
         {{"Q", "\"a,b\"@x.org"}, {std::nullopt, "z@x.org"}}},
        {"long name with specials", {{longName, "l@x.org"}, {std::nullopt, "m@x.org"}},
         {{longName, "l@x.org"}, {std::nullopt, "m@x.org"}}},
    };
    // The script reads the whole directory, so it has to start empty.
    const QString dir = quirn::test::freshDir("recipients");
    int i = 0;
    for (const auto &c : cases) {
        MessageBuilder b = basic();
        b.to = c.to;
        ASSERT_EQ(b.check(), std::nullopt) << c.name;
        const QByteArray raw = b.build();
        {
            SCOPED_TRACE(c.name);
            expectWellFormedLines(raw);
        }
        // Files are named by the position of their case: 0.eml, 1.eml and so on. The counter is
        // reset below and runs through the same list again to find each result. The file is
        // flushed and closed at the end of each pass, before Python starts.
        QFile f(dir + QString("/%1.eml").arg(i++));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(raw);
    }
    QProcess p;
    p.start(QString::fromLatin1(quirn::test::kPython),
            {quirn::test::sourceDir() + "/tests/protocols/mime_python_dump.py", dir});
    // Also false when the interpreter could not be started, so that case stops here and not at the
    // JSON.
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QJsonObject all = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    i = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<Address> seen;
        for (const auto &[name, email] : c.seen)
            seen.append({name, email});
        const QJsonArray got = all.value(QString("%1.eml").arg(i++)).toObject()["to"].toArray();
        EXPECT_EQ(got, addressJSON(seen)) << QJsonDocument(got).toJson().toStdString();
    }
}

TEST(MessageBuilder, WrapsBase64In76CharacterLines)
{
    // Empty input gives empty output, without a lone CR LF.
    EXPECT_EQ(MessageBuilder::wrapBase64({}), QByteArray());
    // 57 bytes are 19 groups of three and give 76 characters, exactly one full line; with its CR
    // LF that is 78 bytes.
    const QByteArray one = MessageBuilder::wrapBase64(binary(57, 1));
    EXPECT_EQ(one.size(), 78);
    EXPECT_EQ(one.count('\n'), 1);
    // One byte more opens a second line of four characters, and that line gets its own CR LF.
    const QByteArray two = MessageBuilder::wrapBase64(binary(58, 1));
    EXPECT_EQ(two.count('\n'), 2);
    EXPECT_EQ(two.indexOf("\r\n"), 76);
}

TEST(MessageBuilder, WritesTheHeaderBlockAndASingleTextPart)
{
    MessageBuilder b = basic();
    b.cc = {{"Lee, Ann", "ann@x.org"}, {std::nullopt, "c@x.org"}};
    b.replyTo = Address{std::nullopt, "reply@example.org"};
    // Set but empty, which differs from not set: the header is still written, with nothing after
    // the colon and space.
    b.inReplyTo = QString();
    b.references = {"<r1@x>", "<r2@x>"};
    b.extraHeaders = {{"List-Unsubscribe-Post", "List-Unsubscribe=One-Click"}};
    // With no text the message ends right after the blank line that closes the headers, so the
    // pattern can be anchored there.
    b.text = QString();
    const QString raw = QString::fromUtf8(b.build());
    // Anchored at both ends, so it fixes the order of the headers and allows no extra one. Cc and
    // References fold after each entry, and the continuation line begins with a space.
    static const QRegularExpression expected(QStringLiteral(
        "^Date: [A-Z][a-z]{2}, \\d\\d [A-Z][a-z]{2} 2026 \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}\r\n"
        "From: Alice Example <alice@example.org>\r\n"
        "To: bob@example.net\r\n"
        "Cc: \"Lee, Ann\" <ann@x.org>,\r\n c@x.org\r\n"
        "Reply-To: reply@example.org\r\n"
        "Subject: Hello\r\n"
        "Message-ID: <id-1@example.org>\r\n"
        "In-Reply-To: \r\n"
        "References: <r1@x>\r\n <r2@x>\r\n"
        "List-Unsubscribe-Post: List-Unsubscribe=One-Click\r\n"
        "MIME-Version: 1.0\r\n"
        "X-Mailer: Quirn\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n$"));
    EXPECT_TRUE(expected.match(raw).hasMatch()) << raw.toStdString();
    // The pattern leaves the day, time and offset open, as they depend on the local time zone.
    // Parsing the header back shows that together they still name the same instant.
    const auto date = MIMEParser::parseDate(MIMEParser::read(b.build()).headers.value(u"Date"));
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(date->toSecsSinceEpoch(), 1772543109);
}

TEST(MessageBuilder, NestsMixedAroundRelatedAroundAlternative)
{
    MessageBuilder b = basic();
    b.html = QStringLiteral("<p>Hi</p>");
    b.bcc = {{std::nullopt, "hidden@example.org"}};
    // Only an attachment that is both inline and has a Content-ID can be shown by the HTML, so
    // only the logo joins it in the related part. The other three, including those that meet just
    // one of the two conditions, go into the mixed part.
    b.attachments = {file("logo.png", "image/png", binary(100, 1), "logo@x", true),
                     file("report.pdf", "application/pdf", binary(300, 2)),
                     file("inline-no-cid.png", "image/png", binary(10, 3), std::nullopt, true),
                     file("cid-not-inline.png", "image/png", binary(10, 4), "c2@x", false)};
    const QByteArray raw = b.build();
    // Bcc recipients must appear nowhere in the bytes, neither the address nor the header name.
    EXPECT_FALSE(raw.contains("hidden@example.org"));
    EXPECT_FALSE(raw.contains("Bcc"));
    static const QRegularExpression boundary(QStringLiteral("boundary=\"(mr-[0-9A-F]{24})\""));
    QStringList boundaries;
    for (auto it = boundary.globalMatch(QString::fromLatin1(raw)); it.hasNext();)
        boundaries.append(it.next().captured(1));
    // One boundary each for mixed, related and alternative. They must differ, or a reader would
    // take the end of an inner part for the end of an outer one.
    ASSERT_EQ(boundaries.size(), 3);
    EXPECT_EQ(QSet<QString>(boundaries.begin(), boundaries.end()).size(), 3);

    const MIMEPart root = MIMEParser::parse(raw);
    ASSERT_EQ(root.contentType, QString("multipart/mixed"));
    // The related part and the three attachments that stayed outside it.
    ASSERT_EQ(root.children.size(), 4);
    ASSERT_EQ(root.children[0].contentType, QString("multipart/related"));
    ASSERT_EQ(root.children[0].children.size(), 2);
    EXPECT_EQ(root.children[0].children[0].contentType, QString("multipart/alternative"));
    EXPECT_EQ(root.children[0].children[1].headers.value(u"Content-ID"), QString("<logo@x>"));
    EXPECT_EQ(root.children[2].headers.value(u"Content-Disposition"), QString("inline; filename=\"inline-no-cid.png\""));
    EXPECT_EQ(root.children[3].headers.value(u"Content-Disposition"), QString("attachment; filename=\"cid-not-inline.png\""));
    // A Content-ID is kept even when the file is an ordinary attachment.
    EXPECT_EQ(root.children[3].headers.value(u"Content-ID"), QString("<c2@x>"));
    expectWellFormedLines(raw);

    // Building the same message without Bcc must give the same text, which shows that the hidden
    // recipient leaves no trace of any kind. Boundaries are replaced first because they can change
    // from one build to the next.
    MessageBuilder again = b;
    again.bcc.clear();
    QString withoutBoundaries = QString::fromLatin1(again.build());
    QString first = QString::fromLatin1(raw);
    static const QRegularExpression anyBoundary(QStringLiteral("mr-[0-9A-F]{24}"));
    EXPECT_EQ(first.replace(anyBoundary, "B"), withoutBoundaries.replace(anyBoundary, "B"));
}

TEST(MessageBuilder, CalendarReplyReplacesTheHtmlAlternative)
{
    MessageBuilder b = basic();
    b.html = QStringLiteral("<p>not used</p>");
    b.calendarReply = QStringLiteral("BEGIN:VCALENDAR\r\nMETHOD:REPLY\r\nEND:VCALENDAR\r\n");
    const MIMEPart root = MIMEParser::parse(b.build());
    ASSERT_EQ(root.contentType, QString("multipart/alternative"));
    // Plain text and the calendar part only: the HTML is left out when a calendar reply is set,
    // not added as a third alternative.
    ASSERT_EQ(root.children.size(), 2);
    EXPECT_EQ(root.children[1].headers.value(u"Content-Type"), QString("text/calendar; method=REPLY; charset=utf-8"));
    EXPECT_EQ(MIMEParser::read(b.build()).invite, b.calendarReply);
}

TEST(MessageBuilder, NamesFilesInQuotedOrPercentEncodedForm)
{
    MessageBuilder b = basic();
    b.attachments = {file(QString::fromUtf8("résumé.pdf"), "application/pdf", "x"),
                     file("say \"hi\".txt", "text/plain", "y")};
    const QByteArray raw = b.build();
    // A name outside ASCII is written as UTF-8 bytes in percent form, so é becomes `%C3%A9`; here
    // the full stop is escaped too. The `name` parameter of Content-Type carries the same name as
    // an encoded word.
    EXPECT_TRUE(raw.contains("Content-Disposition: attachment; filename*=utf-8''r%C3%A9sum%C3%A9%2Epdf\r\n"));
    EXPECT_TRUE(raw.contains("Content-Type: application/pdf; name=\"=?UTF-8?B?csOpc3Vtw6kucGRm?=\"\r\n"));
    EXPECT_TRUE(raw.contains("Content-Type: text/plain; name=\"say hi.txt\"\r\n"));
    // Double quotes are dropped from a file name, as in display names, so nothing inside it can
    // close the quoted value.
    EXPECT_TRUE(raw.contains("filename=\"say hi.txt\"\r\n"));
}

TEST(MessageBuilder, RefusesFieldsThatCouldInjectHeadersOrCommands)
{
    // `change` puts one bad value into an otherwise valid message. The sender with a NUL is built
    // with its length of 8, since a plain C string would end at the NUL and lose the rest.
    struct Case {
        const char *name;
        void (*change)(MessageBuilder &);
    } cases[] = {
        {"CR LF in a recipient", [](MessageBuilder &b) { b.to[0].email = "bob@x.net\r\nBcc: e@evil"; }},
        {"space in an address", [](MessageBuilder &b) { b.cc = {{std::nullopt, "a b@x.org"}}; }},
        {"angle bracket in an address", [](MessageBuilder &b) { b.bcc = {{std::nullopt, "a@x.org>"}}; }},
        {"no at sign", [](MessageBuilder &b) { b.from.email = "alice"; }},
        {"a second address after a comma",
         [](MessageBuilder &b) { b.to[0].email = "boss@corp.example,leak@evil.example"; }},
        {"NUL in the sender", [](MessageBuilder &b) { b.from.email = QString::fromLatin1("a\0@x.org", 8); }},
        {"LF in Reply-To", [](MessageBuilder &b) { b.replyTo = Address{std::nullopt, "r@x.org\n"}; }},
        {"LF in the Message-ID", [](MessageBuilder &b) { b.messageID = "<a@x>\nBcc: e@evil"; }},
        {"CR in In-Reply-To", [](MessageBuilder &b) { b.inReplyTo = "<a@x>\r"; }},
        {"control in References", [](MessageBuilder &b) { b.references = {"<a@x>", "<b\x1b@x>"}; }},
        {"line break in an extra header", [](MessageBuilder &b) { b.extraHeaders = {{"X-A", "v\r\nBcc: e@evil"}}; }},
        {"colon in an extra header name", [](MessageBuilder &b) { b.extraHeaders = {{"X-A: b", "v"}}; }},
        {"line break in a Content-ID",
         [](MessageBuilder &b) { b.attachments = {file("a.png", "image/png", "x", "a@x>\r\nX: y", true)}; }},
    };
    // The unchanged message has to pass, or the refusals below would prove nothing about the
    // changed field.
    EXPECT_EQ(basic().check(), std::nullopt);
    for (const Case &c : cases) {
        MessageBuilder b = basic();
        c.change(b);
        // check() only reports; build() doesn't depend on it. The test therefore builds the
        // refused message as well and looks for header lines that the bad value might have opened.
        EXPECT_TRUE(b.check().has_value()) << c.name;
        // Even unchecked, nothing the caller put in starts a header line of its own.
        const MIMEHeaders headers = MIMEParser::parse(b.build()).headers;
        EXPECT_EQ(headers.value(u"Bcc"), std::nullopt) << c.name;
        EXPECT_EQ(headers.value(u"X"), std::nullopt) << c.name;
    }
    MessageBuilder subject = basic();
    // Subject and display name are free text, so line breaks there are accepted and encoded,
    // unlike in addresses and ids, which are refused. The decoded subject below still holds the
    // line break, which shows that nothing was stripped.
    subject.subject = "Hi\r\nBcc: e@evil";
    subject.from.name = "Alice\r\nBcc: e@evil";
    EXPECT_EQ(subject.check(), std::nullopt);  // encoded, so harmless
    const MIMEHeaders headers = MIMEParser::parse(subject.build()).headers;
    EXPECT_EQ(headers.value(u"Bcc"), std::nullopt);
    EXPECT_EQ(MIMEParser::decodeEncodedWords(*headers.value(u"Subject")), QString("Hi\r\nBcc: e@evil"));
}

// Python's email package must read every built message back to what went in.
TEST(MessageBuilder, PythonReadsBuiltMessagesBack)
{
    const QString umlautSubject = QString::fromUtf8("Über die Größe der Änderungen im nächsten Quartal – Entwurf");
    struct Case {
        const char *name;
        MessageBuilder builder;
    };
    QList<Case> cases;
    cases.append({"text-only", basic()});
    {
        MessageBuilder b = basic();
        b.text = QString();
        cases.append({"empty-text", b});
    }
    {
        MessageBuilder b = basic();
        b.subject = umlautSubject;
        b.from = {QString::fromUtf8("Jörg Müller"), "joerg@example.de"};
        // The last name has characters outside ASCII and is encoded as a whole, so its double
        // quotes come back. In a name written in the quoted form they would be dropped.
        b.to = {{"Lee, Ann", "ann@x.org"}, {"Dr. No", "no@x.org"}, {"Zoë \"Z\"", "zoe@x.org"}};
        b.cc = {{std::nullopt, "cc@x.org"}};
        // The run of 3000 characters is far over the line limit; base64 lets the body carry it
        // without a change to the text.
        b.text = QString::fromUtf8("Hallo,\n\nein längerer Text mit Umlauten äöü und einem Emoji 🎉.\n") +
                 QString(3000, u'x') + "\nEnde\n";
        b.html = QString::fromUtf8("<p>Hallo <b>Welt</b> – ✓</p>");
        cases.append({"html-names-long-subject", b});
    }
    {
        MessageBuilder b = basic();
        b.subject = "Line one\r\nline two";
        b.calendarReply = "BEGIN:VCALENDAR\r\nMETHOD:REPLY\r\nEND:VCALENDAR\r\n";
        // Set so that the test can see it left out: Python must find the invite and no HTML.
        b.html = "<p>ignored</p>";
        cases.append({"calendar-reply", b});
    }
    {
        MessageBuilder b = basic();
        b.html = "<p><img src=\"cid:logo@x\"></p>";
        // The sizes cover the edges of base64 wrapping: no bytes, 57 for exactly one full line, 58
        // for one line and a rest, and 100000 for a long block. The text file has CR LF inside,
        // which must come back unchanged.
        b.attachments = {file("logo.png", "image/png", binary(4000, 1), "logo@x", true),
                         file(QString::fromUtf8("résumé final.pdf"), "application/pdf", binary(100000, 2)),
                         file("say \"hi\".txt", "text/plain", "hello\r\nthere\r\n"),
                         file(QString::fromUtf8("日本語のファイル名がとても長い場合のテスト.docx"),
                              "application/vnd.openxmlformats-officedocument.wordprocessingml.document", binary(57, 3)),
                         file("empty.bin", "application/octet-stream", QByteArray()),
                         file("58.bin", "application/octet-stream", binary(58, 4))};
        cases.append({"attachments", b});
    }

    {
        // No header line may pass 998 bytes, whatever the caller's text.
        MessageBuilder b = basic();
        // Gives `word0 word6 word12 ` and so on, each number being the length so far. It is over
        // 998 characters long but has spaces where a header can be folded.
        QString words;
        while (words.size() < 1200)
            words += QStringLiteral("word%1 ").arg(words.size());
        b.subject = words.trimmed();
        // Here the run of 1200 letters offers no space to fold at, unlike the second name, which
        // has plenty.
        b.attachments = {file("quarterly report " + QString(1200, u'q') + ".pdf", "application/pdf", "x"),
                         file(words.trimmed() + ".txt", "text/plain", "y")};
        cases.append({"long-ascii-subject-and-file-names", b});
    }
    {
        MessageBuilder b = basic();
        // A single word longer than a line can hold: folding at spaces doesn't help, yet Python
        // must still read the same subject.
        b.subject = QString(1200, u'x');
        // Ids are only held to the line limit here; the comparison below doesn't look at them.
        b.inReplyTo = "<" + QString(1200, u'i') + "@x>";
        b.references = {"<r1@x>", *b.inReplyTo};
        b.attachments = {file(QString(1200, u'f') + QString::fromUtf8("ü.bin"), "application/octet-stream", "z"),
                         file(QString(400, u'b') + "\\x.txt", "text/plain", "w")};
        cases.append({"long-single-word", b});
    }

    const QString dir = quirn::test::freshDir("built");
    // The case name is also the file name and the key into Python's result, so names must be
    // unique: a second case of the same name would overwrite the first.
    for (const Case &c : cases) {
        const QByteArray raw = c.builder.build();
        {
            SCOPED_TRACE(c.name);
            expectWellFormedLines(raw);
        }
        QFile f(dir + "/" + c.name + ".eml");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(raw);
    }
    QProcess p;
    p.start(QString::fromLatin1(quirn::test::kPython),
            {quirn::test::sourceDir() + "/tests/protocols/mime_python_dump.py", dir});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QJsonObject all = QJsonDocument::fromJson(p.readAllStandardOutput()).object();

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject got = all.value(QString::fromLatin1(c.name) + ".eml").toObject();
        const MessageBuilder &b = c.builder;
        EXPECT_EQ(got["subject"].toString(), b.subject);
        EXPECT_EQ(got["from"].toArray(), addressJSON({b.from}));
        EXPECT_EQ(got["to"].toArray(), addressJSON(b.to));
        EXPECT_EQ(got["cc"].toArray(), addressJSON(b.cc));
        EXPECT_EQ(got["date"].toInteger(), b.date.toSecsSinceEpoch());
        EXPECT_EQ(got["text"].toString(), b.text);
        // HTML is expected only when no calendar reply took its place; otherwise Python must
        // report none at all.
        if (b.html && !b.calendarReply)
            EXPECT_EQ(got["html"].toString(), *b.html);
        else
            EXPECT_TRUE(got["html"].isNull());
        if (b.calendarReply)
            EXPECT_EQ(got["invite"].toString(), *b.calendarReply);
        const QJsonArray atts = got["attachments"].toArray();
        // Stops on a wrong count, since the loop uses the same index for both lists. Attachments
        // must come back in the order in which they were added.
        ASSERT_EQ(atts.size(), b.attachments.size());
        for (int i = 0; i < atts.size(); ++i) {
            const QJsonObject a = atts[i].toObject();
            QString name = b.attachments[i].filename;
            // Double quotes are not kept in file names, so `say "hi".txt` is expected back as `say
            // hi.txt`. All other characters, the backslash included, have to survive.
            name.remove(u'"');
            EXPECT_EQ(a["filename"].toString(), name);
            EXPECT_EQ(a["mimeType"].toString(), b.attachments[i].mimeType);
            EXPECT_EQ(a["sha256"].toString(), sha(b.attachments[i].data)) << name.toStdString();
        }
    }
}
