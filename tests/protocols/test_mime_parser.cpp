/*
 * Pins down how the MIME reader behaves, from single header lines up to whole messages, mostly
 * through tables of inputs and expected results. The early tests call the parser's static steps
 * one at a time: header fields, parameters, multipart splitting, transfer decoding, charsets,
 * encoded words, dates and addresses. The later ones go through parse, which yields the tree of
 * parts, and read, which condenses a message into text, HTML, invite and attachments. The last two
 * use very large inputs to hold the bounds on depth and on copying. No state is shared between
 * tests, so they can run in any order.
 */
#include "protocols/mime_parser.h"

#include <gtest/gtest.h>

using namespace quirn;

namespace {

// Expects bare LF in its input, because each LF is replaced: a CR LF already there would become CR
// CR LF.
QByteArray crlf(QByteArray s)
{
    return s.replace("\n", "\r\n");
}

std::string str(const QString &s)
{
    return s.toStdString();
}

} // namespace

// A line without a colon is dropped but does not close the field before it, so the continuation
// after the junk line still joins X-A. Both X-A fields stay in the list, and value returns the
// first.
TEST(MIMEHeaders, UnfoldsKeepsOrderAndDuplicatesAndLooksUpWithoutCase)
{
    const auto h = MIMEHeaders::parse(crlf("Subject: one\n two\n\tthree  \nX-A: 1\nno colon here\n"
                                           " continued after junk\nx-a: 2\nEmpty:\n"));
    ASSERT_EQ(h.fields.size(), 4);
    EXPECT_EQ(h.fields[0], (QPair<QString, QString>{"Subject", "one two three"}));
    EXPECT_EQ(h.fields[1], (QPair<QString, QString>{"X-A", "1 continued after junk"}));
    EXPECT_EQ(h.fields[2], (QPair<QString, QString>{"x-a", "2"}));
    EXPECT_EQ(h.value(u"X-a"), QString("1 continued after junk"));
    // A field that is present but empty gives an empty string; only a field that is absent gives
    // nullopt.
    EXPECT_EQ(h.value(u"empty"), QString(""));
    EXPECT_EQ(h.value(u"missing"), std::nullopt);
}

// The byte E9 followed by a line break is not valid UTF-8, so it is read as Latin-1. The leading
// continuation line has no field to join and leaves none behind.
TEST(MIMEHeaders, ReadsInvalidUtf8AsLatin1AndDropsOrphanContinuation)
{
    const auto h = MIMEHeaders::parse(QByteArray("  orphan\nSubject: Caf\xe9\n"));
    ASSERT_EQ(h.fields.size(), 1);
    EXPECT_EQ(h.fields[0].second, QString::fromUtf8("Café"));
}

TEST(MIMEParser, SplitsHeaderAndBody)
{
    // The head stops before the LF that ends its last line, so with CR LF input a CR remains: "A:
    // 1\r". Only the first empty line splits, later ones belong to the body. Without an empty line
    // the whole input is the head, final line break included.
    struct Case {
        QByteArray in, head, body;
    } cases[] = {
        {"", "", ""},
        {"A", "A", ""},
        {"A: 1\r\n\r\nbody", "A: 1\r", "body"},
        {"A: 1\n\nbody\n\nmore", "A: 1", "body\n\nmore"},
        {"A: 1\r\nB: 2\r\n", "A: 1\r\nB: 2\r\n", ""},
        // A part that opens with its empty line has no header fields; its
        // content must not be read as a header block.
        {"\r\nImplicit text\r\n", "", "Implicit text\r\n"},
        {"\nImplicit", "", "Implicit"},
    };
    for (const Case &c : cases) {
        const auto [head, body] = MIMEParser::splitHeaderAndBody(c.in);
        EXPECT_EQ(head.toByteArray(), c.head) << c.in.toStdString();
        EXPECT_EQ(body.toByteArray(), c.body) << c.in.toStdString();
    }
}

// A missing header counts as text/plain. The main value and the parameter names come back in lower
// case, while parameter values keep theirs.
TEST(MIMEParser, ReadsStructuredValuesAndRfc2231Parameters)
{
    using Params = QMap<QString, QString>;
    // Numbered pieces are joined by number, not by position, so title*1 before title*0 still gives
    // "one two", and the charset named in piece 0 serves the later ones. Between filename and
    // filename* the one written last wins. In 100%25%zz the %25 becomes a percent sign and %zz,
    // not being hex, stays. The y in x*y is no piece number, so the name is kept whole.
    struct Case {
        std::optional<QString> in;
        QString main;
        Params params;
    } cases[] = {
        {std::nullopt, "text/plain", {}},
        {"Multipart/Mixed; BOUNDARY=\"a;b\"; charset=x", "multipart/mixed", {{"boundary", "a;b"}, {"charset", "x"}}},
        {"text/plain; junk; name=\"\"", "text/plain", {{"name", ""}}},
        {"text/plain; name=\"", "text/plain", {{"name", "\""}}},
        {"a/b; title*0*=utf-8''%C3%A9; title*1*=t", "a/b", {{"title", QString::fromUtf8("ét")}}},
        {"a/b; title*1=\"two\"; title*0=\"one \"", "a/b", {{"title", "one two"}}},
        {"a/b; filename=\"plain.txt\"; filename*=utf-8''d%C3%A9cod%C3%A9.txt", "a/b",
         {{"filename", QString::fromUtf8("décodé.txt")}}},
        {"a/b; filename*=utf-8''d%C3%A9cod%C3%A9.txt; filename=\"plain.txt\"", "a/b", {{"filename", "plain.txt"}}},
        {"a/b; name*=iso-8859-1'fr'caf%E9", "a/b", {{"name", QString::fromUtf8("café")}}},
        {"a/b; name*=100%25%zz", "a/b", {{"name", "100%%zz"}}},
        {"a/b; x*y=1", "a/b", {{"x*y", "1"}}},
    };
    for (const Case &c : cases) {
        const auto [main, params] = MIMEParser::headerParams(c.in);
        EXPECT_EQ(main, c.main) << str(c.in.value_or("<none>"));
        EXPECT_EQ(params, c.params) << str(c.in.value_or("<none>"));
    }
}

TEST(MIMEParser, SplitsMultipartBodies)
{
    // The line break before a delimiter belongs to the delimiter: "A\r\n\r\n--b--" leaves "A\r\n",
    // having lost only the second break. With no closing delimiter there is nothing to take the
    // break, so the last part keeps it. Two delimiters in a row enclose an empty part, which is
    // still reported, so that parts keep their positions.
    struct Case {
        const char *name;
        QByteArray body;
        QList<QByteArray> parts;
    } cases[] = {
        {"crlf", "--b\r\nA\r\n--b\r\nB\r\n--b--\r\n", {"A", "B"}},
        {"lf only", "--b\nA\n--b\nB\n--b--\n", {"A", "B"}},
        {"preamble and epilogue dropped", "pre\r\n--b\r\nA\r\n--b--\r\nepilogue", {"A"}},
        {"own last line break kept before a blank line", "--b\r\nA\r\n\r\n--b--", {"A\r\n"}},
        {"missing closing delimiter keeps the rest", "--b\r\nA\r\n--b\r\nB runs on\r\n", {"A", "B runs on\r\n"}},
        {"delimiter only at a line start", "--b\r\nA --b inside\r\n--b--", {"A --b inside"}},
        {"no delimiter at all", "just text\r\n", {}},
        {"shorter than the delimiter", "--", {}},
        {"closing needs both hyphens", "--b\r\nA\r\n--b-", {"A"}},
        {"empty part", "--b\r\n--b\r\nB\r\n--b--", {"", "B"}},
    };
    for (const Case &c : cases) {
        const auto parts = MIMEParser::splitMultipart(c.body, u"b");
        QList<QByteArray> got;
        for (auto p : parts)
            got.append(p.toByteArray());
        EXPECT_EQ(got, c.parts) << c.name;
    }
}

TEST(MIMEParser, DecodesTransferEncodings)
{
    // Base64 may contain white space and lack padding, and what follows the padding is ignored.
    // Any other stray character returns the whole input untouched instead of half decoded data.
    // Four symbols make three bytes, so SGVsbG8 with seven symbols gives the five bytes of Hello,
    // but SGVsb leaves one symbol of six bits, too few for a byte. In quoted-printable a soft line
    // break may be CR LF, LF or CR, and an equals sign without two hex digits stays.
    struct Case {
        const char *encoding;
        QByteArray in, out;
    } cases[] = {
        {"base64", "SGVs\r\nbG8g d29y\tbGQ=\r\n", "Hello world"},
        {" BASE64 ", "SGVsbG8", "Hello"},
        {"base64", "SGVsbG8=junk after padding", "Hello"},
        {"base64", "SGV*bG8=", "SGV*bG8="},          // a stray character: kept as it came
        {"base64", "SGVsb", "SGVsb"},                // one symbol too many
        {"base64", "SGVs\xc3\xa9", "SGVs\xc3\xa9"},  // 8-bit bytes
        {"quoted-printable", "a=3Db=\r\nc=\nd=\re_f", "a=bcde_f"},
        {"quoted-printable", "=e9=E9 =ZZ =4", "\xe9\xe9 =ZZ =4"},
        {"quoted-printable", "end=", "end="},
        {"7bit", "as =3D is", "as =3D is"},
        {"x-unknown", "SGVsbG8=", "SGVsbG8="},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MIMEParser::decodeTransfer(c.in, QString::fromLatin1(c.encoding)), c.out) << c.in.toStdString();
    // The second argument switches on the rule for encoded words in headers, where an underscore
    // stands for a space. An underscore written as =5F must survive, so the replacement may not be
    // applied to decoded bytes.
    EXPECT_EQ(MIMEParser::decodeQuotedPrintable("a_b=5F", true), QByteArray("a b_"));
}

TEST(MIMEParser, MapsCharsetNamesAndFallsBackWhenBytesAreInvalid)
{
    // Names are matched without regard to case or outer spaces. ASCII is a subset of UTF-8 and so
    // needs no kind of its own; an empty or unknown name is also taken as UTF-8.
    EXPECT_EQ(MIMEParser::encodingForCharset(u" UTF8 ").kind, TextEncoding::Kind::utf8);
    EXPECT_EQ(MIMEParser::encodingForCharset(u"us-ascii").kind, TextEncoding::Kind::utf8);
    EXPECT_EQ(MIMEParser::encodingForCharset(u"").kind, TextEncoding::Kind::utf8);
    EXPECT_EQ(MIMEParser::encodingForCharset(u"latin1").kind, TextEncoding::Kind::latin1);
    EXPECT_EQ(MIMEParser::encodingForCharset(u"CP1252").kind, TextEncoding::Kind::windows1252);
    EXPECT_EQ(MIMEParser::encodingForCharset(u"koi8-r").kind, TextEncoding::Kind::icu);
    EXPECT_EQ(MIMEParser::encodingForCharset(u"x-no-such-charset").kind, TextEncoding::Kind::utf8);

    // Decoding goes from the declared charset to Windows-1252 and last to UTF-8 with replacement
    // characters. The byte 80 is invalid alone in UTF-8 but is the euro sign in 1252. The bytes 81
    // FF fail in 1252 because 81 is undefined there, and end as two replacement characters.
    struct Case {
        const char *charset;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"koi8-r", "\xf0\xd2\xc9\xd7\xc5\xd4", QString::fromUtf8("Привет")},
        {"iso-8859-1", "caf\xe9", QString::fromUtf8("café")},
        {"utf-8", "caf\xe9", QString::fromUtf8("café")},            // not UTF-8: Windows-1252
        {"utf-8", "\x80", QString::fromUtf8("€")},
        {"windows-1252", "\x81\xff", QString::fromUtf8("\xef\xbf\xbd\xef\xbf\xbd")},  // undefined in 1252: lossy UTF-8
        {"shift_jis", "\x82\xa0", QString::fromUtf8("あ")},
        {"nonsense", "ok \xc3\xa9", QString::fromUtf8("ok é")},
    };
    for (const Case &c : cases) {
        // The part is built by hand, with only a charset and a body that counts as already
        // transfer decoded.
        MIMEPart part;
        part.params.insert("charset", c.charset);
        part.body = c.bytes;
        EXPECT_EQ(MIMEParser::decodeText(part), c.text) << c.charset;
    }
}

TEST(MIMEParser, DecodesEncodedWords)
{
    // White space between two encoded words is dropped, even a folded line break, so a wanted
    // space has to be inside a word: SGVsbG8g is "Hello " with its space. Next to plain text the
    // space is kept, as in "a b c". A language tag after the charset, as in UTF-8*de, is ignored.
    // An unfinished word stays as typed.
    struct Case {
        QString in, out;
    } cases[] = {
        {"plain text", "plain text"},
        {"=?UTF-8?B?SGVsbG8g?= =?UTF-8?B?V29ybGQ=?=", "Hello World"},
        {"=?utf-8?q?caf=C3=A9_au_lait?= is hot", QString::fromUtf8("café au lait is hot")},
        {"Re: =?ISO-8859-1?Q?Andr=E9?=\r\n\t=?ISO-8859-1?Q?_B?=", QString::fromUtf8("Re: André B")},
        {"=?UTF-8*de?Q?Gr=C3=BC=C3=9Fe?=", QString::fromUtf8("Grüße")},
        {"=?UTF-8?B?SGVsbG8?=", "Hello"},             // unpadded
        {"=?UTF-8?B?S*?=", "S*"},                      // does not decode: its own text
        {"=?UTF-8?Q?incomplete", "=?UTF-8?Q?incomplete"},
        {"50% =? off =?utf-8?q?x", "50% =? off =?utf-8?q?x"},
        {"=?koi8-r?B?8NLJ18XU?=", QString::fromUtf8("Привет")},
        {"=?x-unknown?Q?caf=C3=A9?=", QString::fromUtf8("café")},
        {"=?utf-8?q?a?= b =?utf-8?q?c?=", "a b c"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MIMEParser::decodeEncodedWords(c.in), c.out) << str(c.in);
}

// Each of the 200000 openings could start a word, but none is ever completed, so the text must
// come back unchanged. Searching the remaining 600000 characters again from each opening would
// take about 60 billion steps.
TEST(MIMEParser, EncodedWordScanStaysLinearOnUnterminatedWords)
{
    QString hostile;
    for (int i = 0; i < 200000; ++i)
        hostile += QStringLiteral("=?x");
    EXPECT_EQ(MIMEParser::decodeEncodedWords(hostile), hostile);
}

TEST(MIMEParser, ParsesDates)
{
    // The weekday is optional and not checked against the date: 8 March 1999 was a Monday, yet the
    // row with Sun is accepted. Year 99 means 1999, and missing seconds count as zero. EST is five
    // hours behind UTC, so its row lies 18000 seconds after the GMT one. Impossible values such as
    // 31 Feb or hour 25 are refused, not carried over, and so is trailing text outside
    // parentheses.
    struct Case {
        std::optional<QString> in;
        std::optional<qint64> epoch;
    } cases[] = {
        {"Tue, 3 Mar 2026 14:05:09 +0100", 1772543109},
        {"3 Mar 2026 14:05:09 +0100", 1772543109},
        {"Tue, 03 Mar 2026 14:05 +0100", 1772543100},
        {"Sat, 7 Mar 2026 10:11:12 -0800 (PST)", 1772907072},
        {"Mon,  9 Mar 2026 01:02:03 +0530", 1772998323},
        {"Sun, 8 Mar 99 10:11:12 +0000", 920887872},
        {"Tue, 10 Mar 2026 08:30:00 EST", 1773149400},
        {"Tue, 10 Mar 2026 08:30:00 GMT", 1773131400},
        {"Tuesday, 10 March 2026 08:30:00 +0000", 1773131400},
        {"10 Mar 2026 08:30 -0000", 1773131400},
        {"  ", std::nullopt},
        {std::nullopt, std::nullopt},
        {"sometime last week", std::nullopt},
        {"Tue, 31 Feb 2026 08:30:00 +0000", std::nullopt},
        {"Tue, 10 Mar 2026 25:30:00 +0000", std::nullopt},
        {"Tue, 10 Mar 2026 08:30:00 +0000 trailing", std::nullopt},
        {"2026-03-10T08:30:00Z", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto d = MIMEParser::parseDate(c.in);
        if (c.epoch) {
            ASSERT_TRUE(d.has_value()) << str(c.in.value_or("<none>"));
            // Compares the instant only; the offset that the parsed date carries is not examined.
            EXPECT_EQ(d->toSecsSinceEpoch(), *c.epoch) << str(*c.in);
        } else {
            EXPECT_FALSE(d.has_value()) << str(c.in.value_or("<none>"));
        }
    }
}

TEST(MIMEParser, ParsesAddresses)
{
    // An address without a name has nullopt as its name, whereas empty parentheses give an empty
    // string. Quotes protect a comma, and a backslash protects a quote inside them. A group label
    // such as "Team:" is dropped, and text without an at sign yields no address at all.
    struct Case {
        QString in;
        std::optional<Address> out;
    } cases[] = {
        {"Alice <alice@example.org>", Address{"Alice", "alice@example.org"}},
        {"\"Doe, John\" <john@example.org>", Address{"Doe, John", "john@example.org"}},
        {"\"Zoe \\\"Z\\\"\" <z@example.org>", Address{"Zoe \"Z\"", "z@example.org"}},
        {"=?UTF-8?Q?J=C3=B6rg?= <j@example.de>", Address{QString::fromUtf8("Jörg"), "j@example.de"}},
        {"<bare@example.org>", Address{std::nullopt, "bare@example.org"}},
        {"bob@example.net (Bob Smith)", Address{"Bob Smith", "bob@example.net"}},
        {"bob@example.net ()", Address{"", "bob@example.net"}},
        {" 'carol@example.com' ", Address{std::nullopt, "carol@example.com"}},
        {"Team: dave@example.com", Address{std::nullopt, "dave@example.com"}},
        {"Name <no-at-sign>", std::nullopt},
        {"undisclosed-recipients:", std::nullopt},
        {"", std::nullopt},
        {"just words", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MIMEParser::parseAddress(c.in), c.out) << str(c.in);

    // The semicolon that closes a group also ends an entry. The empty entry after it and the empty
    // group undisclosed-recipients vanish, which leaves four addresses in their written order.
    const auto list = MIMEParser::parseAddressList(
        u"Team: a@x.org, \"Last, First\" <b@y.org>; ,Carol <c@z.org>, undisclosed-recipients:;, d@w.org");
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0], (Address{std::nullopt, "a@x.org"}));
    EXPECT_EQ(list[1], (Address{"Last, First", "b@y.org"}));
    EXPECT_EQ(list[2], (Address{"Carol", "c@z.org"}));
    EXPECT_EQ(list[3], (Address{std::nullopt, "d@w.org"}));

    const auto headers = MIMEHeaders::parse("To: a@x.org\r\nCc: b@y.org\r\nto: C <c@z.org>\r\n");
    // Unlike value, which stops at the first match, addresses gathers from each field of that name
    // in order, so To and to both count while Cc stays out.
    const auto to = headers.addresses(u"TO");
    ASSERT_EQ(to.size(), 2);
    EXPECT_EQ(to[1].email, QString("c@z.org"));
}

// One message holds a case for each way a part can end up: as text, as HTML, as the invite, as an
// attachment or left out.
TEST(MIMEParser, CondensesTheTreeIntoBodiesAndAttachments)
{
    const QByteArray raw = crlf(
        "Subject: x\n"
        "Content-Type: multipart/mixed; boundary=m\n\n"
        "--m\n"
        "Content-Type: multipart/alternative; boundary=a\n\n"
        "--a\nContent-Type: text/plain\n\nfirst plain\n"
        "--a\nContent-Type: text/plain\n\nignored plain\n"
        "--a\nContent-Type: text/html\n\n<p>one</p>\n"
        "--a--\n"
        "--m\nContent-Type: text/plain\n\nsecond plain\n"
        "--m\nContent-Type: text/html\n\n<p>two</p>\n"
        "--m\nContent-Type: image/png\nContent-ID: < img1@x >\n\nPNG1\n"
        "--m\nContent-Type: image/png; name=b.png\nContent-ID: <img2@x>\n"
        "Content-Disposition: attachment\n\nPNG2\n"
        "--m\nContent-Type: text/calendar; method=REQUEST\n\nBEGIN:VCALENDAR\n"
        "--m\nContent-Type: text/calendar; name=second.ics\n\nSECOND\n"
        "--m\nContent-Type: text/enriched\n\nrich\n"
        "--m\nContent-Type: text/plain\nContent-Disposition: attachment; filename=\"=?utf-8?q?n=C3=B6tes?=.txt\"\n\nnotes\n"
        "--m\nContent-Type: message/rfc822\n\n"
        "Subject: =?utf-8?q?Inner_=C3=BC?=\nContent-Type: multipart/mixed; boundary=i\n\n"
        "--i\nContent-Type: application/pdf; name=inner.pdf\n\nPDF\n--i--\n"
        "--m\nContent-Type: message/rfc822\n\nFrom: a@b\n\nno subject\n"
        "--m\nContent-Type: multipart/mixed; boundary=never\n\nno delimiter\n"
        "--m--\n");
    const ParsedMessage m = MIMEParser::read(raw);
    EXPECT_EQ(m.headers.value(u"subject"), QString("x"));
    // The alternative gives its first plain part and its HTML part; the second plain part appears
    // nowhere. Parts from different places are then joined, plain text with an empty line and HTML
    // with a br tag.
    EXPECT_EQ(m.text, QString("first plain\n\nsecond plain"));
    EXPECT_EQ(m.html, QString("<p>one</p><br><p>two</p>"));
    // The later calendar part provides the invite. Only the one that has a name is listed as an
    // attachment as well.
    EXPECT_EQ(m.invite, QString("SECOND"));

    // An image with a Content-ID is inline unless its disposition says attachment. An attached
    // message takes its name from its decoded subject, or message.eml without one, and its own
    // inner.pdf is not listed, because the message is kept as one attachment.
    struct Expected {
        QString filename, mimeType;
        std::optional<QString> contentID;
        bool isInline;
    } expected[] = {
        {"attachment", "image/png", "img1@x", true},
        {"b.png", "image/png", "img2@x", false},
        {"second.ics", "text/calendar", std::nullopt, false},
        {"attachment", "text/enriched", std::nullopt, false},
        {QString::fromUtf8("nötes.txt"), "text/plain", std::nullopt, false},
        {QString::fromUtf8("Inner ü.eml"), "message/rfc822", std::nullopt, false},
        {"message.eml", "message/rfc822", std::nullopt, false},
        {"attachment", "multipart/mixed", std::nullopt, false},
    };
    // Must be fatal, since the loop below uses the attachment's position to index the expected
    // table.
    ASSERT_EQ(m.attachments.size(), std::size(expected));
    for (int i = 0; i < m.attachments.size(); ++i) {
        const Attachment &a = m.attachments[i];
        SCOPED_TRACE(i);
        // Attachment numbers start at 1, while list positions start at 0.
        EXPECT_EQ(a.index, i + 1);
        EXPECT_EQ(a.filename, expected[i].filename);
        EXPECT_EQ(a.mimeType, expected[i].mimeType);
        EXPECT_EQ(a.contentID, expected[i].contentID);
        EXPECT_EQ(a.inline_, expected[i].isInline);
        EXPECT_EQ(a.size, a.data.size());
    }
    EXPECT_EQ(m.attachments[0].data, QByteArray("PNG1"));
    // The subject is still encoded here although the file name shows it decoded: the data is the
    // message as it came.
    EXPECT_TRUE(m.attachments[5].data.startsWith("Subject: =?utf-8?q?Inner"));
    EXPECT_EQ(m.attachments[7].data, QByteArray());
}

TEST(MIMEParser, MissingContentTypeIsUtf8PlainText)
{
    const ParsedMessage m = MIMEParser::read("Subject: s\n\nna\xc3\xafve\n");
    // The final line break stays because no multipart delimiter follows to claim it.
    EXPECT_EQ(m.text, QString::fromUtf8("naïve\n"));
    EXPECT_EQ(m.html, std::nullopt);
    EXPECT_TRUE(m.attachments.isEmpty());
    // Even empty input gives a part with a type, and a header with parameters but no main value
    // falls back to the same default.
    EXPECT_EQ(MIMEParser::parse("").contentType, QString("text/plain"));
    EXPECT_EQ(MIMEParser::parse("Content-Type: ;x=1\n\n").contentType, QString("text/plain"));
}

namespace {
// Counts levels, so a part without children has depth 1. It recurses once per level itself and
// relies on the parser to keep the tree shallow.
int treeDepth(const MIMEPart &p)
{
    int deepest = 0;
    for (const MIMEPart &c : p.children)
        deepest = std::max(deepest, treeDepth(c));
    return deepest + 1;
}
} // namespace

TEST(MIMEParser, DeepNestingIsBoundedAndTheDeepestLevelBecomesALeaf)
{
    // Tens of thousands of nested multiparts and attached messages: without a
    // bound the recursive parse overflows the stack.
    QByteArray raw;
    const int levels = 20000;
    // Even levels are multiparts and odd ones attached messages, so both kinds of nesting count
    // towards the bound. The x after the number keeps one boundary from being the start of
    // another, as b1 would be of b10. No level is closed, so each runs to the end of the data.
    for (int i = 0; i < levels; ++i)
        raw += i % 2 ? QByteArray("Content-Type: message/rfc822\n\n")
                     : "Content-Type: multipart/mixed; boundary=b" + QByteArray::number(i) + "x\n\n--b" +
                           QByteArray::number(i) + "x\n";
    raw += "Content-Type: text/plain\n\ndeep text\n";
    const MIMEPart root = MIMEParser::parse(raw);
    // The root is level 0 and the deepest part is level kMaxDepth, which makes one more level than
    // the constant.
    EXPECT_EQ(treeDepth(root), MIMEParser::kMaxDepth + 1);

    // Only multiparts this time: read keeps an attached message as one attachment, so in the mixed
    // tree it would stop long before the depth limit.
    QByteArray multiparts;
    for (int i = 0; i < levels; ++i)
        multiparts += "Content-Type: multipart/mixed; boundary=b" + QByteArray::number(i) + "x\n\n--b" +
                      QByteArray::number(i) + "x\n";
    multiparts += "Content-Type: text/plain\n\ndeep text\n";
    const ParsedMessage m = MIMEParser::read(multiparts);
    // The plain text lies below the limit and is never reached. The multipart at the limit has no
    // children and is listed as the single attachment.
    EXPECT_FALSE(m.text.has_value());
    ASSERT_EQ(m.attachments.size(), 1);
    EXPECT_EQ(m.attachments[0].mimeType, QString("multipart/mixed"));
}

TEST(MIMEParser, ManySmallTextPartsAreJoinedInLinearTime)
{
    // A crafted message of a hundred thousand tiny parts: joining by
    // rebuilding the text for each part would copy gigabytes.
    const int parts = 100000;
    QByteArray raw = "Content-Type: multipart/mixed; boundary=b\n\n";
    // Each round adds one plain part, which opens with its empty line and so has no header, and
    // one HTML part.
    for (int i = 0; i < parts; ++i)
        raw += "--b\n\nx\n--b\nContent-Type: text/html\n\ny\n";
    raw += "--b--\n";
    const ParsedMessage m = MIMEParser::read(raw);
    ASSERT_TRUE(m.text && m.html);
    // Each x has an empty line, two characters, between it and the next: three parts give 3 * 3 -
    // 2 = 7. For HTML the separator is the four characters of the br tag, so three parts give 3 *
    // 5 - 4 = 11.
    EXPECT_EQ(m.text->size(), parts * 3 - 2);
    EXPECT_EQ(m.html->size(), parts * 5 - 4);
}
