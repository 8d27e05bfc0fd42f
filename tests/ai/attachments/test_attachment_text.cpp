// Each reader on files from real producers, beside pdftotext and the
// tesseract program on the same files, and the dispatcher's rules and limits.

#include "ai/attachment_text.h"

#include "support/test_env.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QtEndian>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace quirn;

namespace {

// The check can't be an ASSERT, which needs a function returning void. A file that won't open
// marks the test as failed, and the test goes on with empty bytes.
QByteArray fixture(const QString &name) {
  QFile f(test::sourceDir() + "/tests/fixtures/attachments/" + name);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
  return f.readAll();
}

QString fixturePath(const QString &name) { return test::sourceDir() + "/tests/fixtures/attachments/" + name; }

// Waits up to two minutes for the program. Output is returned even after a bad exit, with the
// failure recorded and the program's error text shown.
QString run(const QString &program, const QStringList &arguments) {
  QProcess p;
  // OpenMP threads that spin beside other work make the tesseract program
  // slower by minutes on a busy machine; its lines are the same on one.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("OMP_THREAD_LIMIT", "1");
  p.setProcessEnvironment(env);
  p.start(program, arguments);
  EXPECT_TRUE(p.waitForFinished(120000)) << program.toStdString();
  EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Comparing word lists ignores how two tools place spaces and line breaks.
QStringList words(const QString &text) { return text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts); }

// Drops blank lines and the white space around the others, so the spacing between blocks doesn't
// matter but the division into lines does.
QStringList lines(const QString &text) {
  QStringList out;
  for (const QString &l : text.split('\n'))
    if (!l.trimmed().isEmpty()) out << l.trimmed();
  return out;
}

Attachment attachment(const QString &name, const QString &type, const QByteArray &data, bool isInline = false) {
  Attachment a;
  a.filename = name;
  a.mimeType = type;
  a.data = data;
  a.size = data.size();
  a.inline_ = isInline;
  return a;
}

// A one-page PDF whose text layer is `text` in 48-point Helvetica.
QByteArray onePagePDF(const QByteArray &text) {
  // The text goes between the parentheses of a PDF string without escaping, so it must not hold
  // backslashes or unpaired parentheses.
  const QByteArray content = "BT /F1 48 Tf 60 700 Td (" + text + ") Tj ET";
  const QList<QByteArray> objects{
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
      "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  QByteArray pdf = "%PDF-1.4\n";
  QList<qsizetype> offsets;
  for (int i = 0; i < objects.size(); ++i) {
    // Taken before the object is written, because the cross-reference table needs the byte at
    // which each object starts. The first is 9, the length of the header line.
    offsets << pdf.size();
    pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype xref = pdf.size();
  // One more than the number of objects, as entry 0 is the head of the free list: five objects
  // give 6 here and in /Size.
  pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
  // An entry must be exactly 20 bytes: ten digits, then " 00000 n " and a newline. The space
  // before the newline is part of that, so 9 becomes "0000000009 00000 n " and a newline.
  for (qsizetype o : offsets) pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return pdf;
}

// Trailing bytes after a PNG's end are ignored by decoders: they pad a
// picture to the size a row needs.
QByteArray padded(QByteArray png, qsizetype size) {
  // Expects size to be at least the PNG's own length. A longer PNG gets nothing appended and keeps
  // its length.
  png.append(QByteArray(size - png.size(), '\0'));
  return png;
}

// A valid picture without words: it takes up one of the places for pictures but adds no text.
QByteArray whitePNG() {
  QImage white(400, 300, QImage::Format_RGB32);
  white.fill(Qt::white);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  white.save(&buffer, "PNG");
  return png;
}

TEST(AttachmentReaders, PDFTextHasPdftotextsWords) {
  const std::optional<QString> text = AttachmentText::pdfText(fixture("text.pdf"));
  ASSERT_TRUE(text);
  // The "-" argument makes pdftotext write to standard output, which is what run() returns.
  EXPECT_EQ(words(*text), words(run("pdftotext", {fixturePath("text.pdf"), "-"})));
  // The right signature alone isn't enough: bytes that can't be opened as a PDF give no value, not
  // an empty text.
  EXPECT_FALSE(AttachmentText::pdfText("%PDF-1.4 not really"));
}

TEST(AttachmentReaders, ScannedPDFIsRecognisedOnWhite) {
  const std::optional<QString> text = AttachmentText::pdfText(fixture("scan.pdf"));
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->contains("Lighthouse keeper")) << text->toStdString();
  EXPECT_TRUE(text->contains("Invoice number 4711")) << text->toStdString();
}

TEST(AttachmentReaders, PDFTextLayerThreshold) {
  // 19 characters: taken for a scan, so the page's words come twice (layer
  // and recognition); 20 characters: the layer alone.
  const std::optional<QString> nineteen = AttachmentText::pdfText(onePagePDF("HARBOUR MASTER 4711"));
  ASSERT_TRUE(nineteen);
  EXPECT_EQ(nineteen->count("HARBOUR MASTER"), 2) << nineteen->toStdString();
  const std::optional<QString> twenty = AttachmentText::pdfText(onePagePDF("HARBOUR MASTER 47110"));
  ASSERT_TRUE(twenty);
  EXPECT_EQ(twenty->count("HARBOUR MASTER"), 1) << twenty->toStdString();
}

TEST(AttachmentReaders, PicturesHaveTheTesseractProgramsLines) {
  const QStringList oracle = lines(run("tesseract", {fixturePath("page.png"), "-"}));
  // Without this, an empty oracle would equal an empty result, and the test would pass with
  // nothing read.
  ASSERT_FALSE(oracle.isEmpty());
  // The lines expected of all five files come from page.png alone, so decoding a format wrongly or
  // leaving a picture turned would show as a difference.
  for (const char *name : {"page.png", "page.webp", "page.heic", "rotated.jpg", "rotated.tiff"}) {
    SCOPED_TRACE(name);
    const std::optional<QString> text = AttachmentText::thumbnail(fixture(name));
    ASSERT_TRUE(text);
    EXPECT_EQ(lines(*text), oracle);
  }
  EXPECT_FALSE(AttachmentText::thumbnail("no picture at all"));
}

TEST(AttachmentReaders, PictureHeadersClaimingTooMuchAreNotDecoded) {
  // A PNG signature and header claiming 60,000 x 60,000 pixels, and nothing more.
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  QByteArray ihdr("IHDR", 4);
  char dims[8];
  qToBigEndian<quint32>(60000, dims);
  qToBigEndian<quint32>(60000, dims + 4);
  // The length 5 is given because the literal holds zero bytes, at which a plain C string would
  // end. With the 8 bytes of dimensions this makes the 13 that the chunk's length states.
  ihdr.append(dims, 8).append("\x08\x02\x00\x00\x00", 5);
  char length[4], crc[4];
  qToBigEndian<quint32>(13, length);
  // A PNG checksum covers the chunk's type and data but not its length. It is correct here, so the
  // header reads as valid and the claimed size is left as the reason to refuse. Decoded at four
  // bytes a pixel, that size would need 14.4 GB.
  qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef *>(ihdr.constData()), uInt(ihdr.size()))), crc);
  png.append(length, 4).append(ihdr).append(crc, 4);
  png.append(QByteArray(50000, '\0'));
  EXPECT_FALSE(AttachmentText::thumbnail(png));
}

TEST(AttachmentReaders, RichTextDocumentsFromTheirProducer) {
  for (const char *ext : {"rtf", "odt", "doc"}) {
    SCOPED_TRACE(ext);
    // The extension both picks the fixture and tells richText which format to read.
    const std::optional<QString> text = AttachmentText::richText(fixture(QString("minutes.") + ext), ext);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->contains("The ferry leaves at noon")) << text->toStdString();
    EXPECT_TRUE(text->contains(QString::fromUtf8("Café crème brûlée"))) << text->toStdString();
    EXPECT_TRUE(text->contains("Item 40 of the agenda"));
  }
  // Content that isn't in the named format gives no value. Plain words called "rtf" aren't handed
  // back as they are.
  EXPECT_FALSE(AttachmentText::richText("plain words", "rtf"));
  EXPECT_FALSE(AttachmentText::richText("PK not a zip", "odt"));
  EXPECT_FALSE(AttachmentText::richText("not a Word document", "doc"));
}

TEST(AttachmentReaders, RTFControlWords) {
  struct Row {
    const char *name;
    // A \'hh escape is one byte in the document's code page: cf f0 e8 read as 1251 gives "При",
    // while e9 with no page named gives "é".
    QByteArray rtf;
    QString text;
  };
  const Row rows[] = {
      {"par and tab", "{\\rtf1 one\\par two\\tab three}", "one\ntwo\tthree"},
      {"hex in the default code page", "{\\rtf1\\ansi caf\\'e9}", QString::fromUtf8("café")},
      {"hex in another code page", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}", QString::fromUtf8("При")},
      {"unicode with its fallback skipped", "{\\rtf1 \\u8364\\'80 and \\uc2\\u-4064 xy!}", QString::fromUtf8("€ and \uf020!")},
      {"tables skipped", "{\\rtf1{\\fonttbl{\\f0 Times;}}{\\colortbl;\\red0;}{\\*\\generator x;}text}", "text"},
      {"escaped braces", "{\\rtf1 a\\{b\\}c\\\\}", "a{b}c\\"},
      {"unknown starred group", "{\\rtf1{\\*\\unknown hidden}shown}", "shown"},
      {"binary data", "{\\rtf1 a\\bin3 xyzb}", "ab"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(AttachmentText::rtfText(row.rtf), row.text);
  }
}

TEST(AttachmentReaders, PlainTextCutsAndEncodings) {
  const QByteArray u = QByteArray::fromHex("c3bc");  // ü
  struct Row {
    const char *name;
    QByteArray data;
    QString text;
  };
  // The limit is 60,000 bytes. After 59,999 letters just the first byte of "ü" fits, so it is
  // dropped; after 59,998 both bytes fit and "ü" stays. In the last row the leading ff already
  // rules out UTF-8, so the text is read as Latin-1, where the lone c3 is a character of its own
  // and is kept.
  const Row rows[] = {
      {"UTF-8", "gr" + u + "n", QString::fromUtf8("grün")},
      {"Latin-1", "gr\xfcn", QString::fromUtf8("grün")},
      // "ü" across byte 60,000: the cut backs off to its first byte.
      {"cut inside a sequence", QByteArray(59999, 'a') + u + "tail", QString(59999, 'a')},
      {"cut after a sequence", QByteArray(59998, 'a') + u + "tail", QString(59998, 'a') + QString::fromUtf8("ü")},
      {"invalid before the cut", "\xff" + QByteArray(59998, 'a') + u,
       QString::fromLatin1("\xff" + QByteArray(59998, 'a') + u.left(1))},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(AttachmentText::plainText(row.data, false), row.text);
  }
  // With true the bytes are read as HTML and the tags go. simplified() removes the line breaks
  // around the paragraph before comparing.
  EXPECT_EQ(AttachmentText::plainText("<p>Hello <b>there</b></p>", true).simplified(), "Hello there");
}

TEST(AttachmentDispatch, RulesAndLimits) {
  const QByteArray pdf = fixture("text.pdf");
  const QByteArray html = "<html><body><p>Hello <b>harbour</b></p></body></html>";
  const QByteArray page = fixture("page.png");
  // One byte over 40,000, the largest size at which a picture is still passed over.
  const QByteArray white = padded(whitePNG(), 40001);
  // Joined with single spaces because extract() gives a document's words that way, without the
  // line breaks of the page.
  const QString pdfWords = words(run("pdftotext", {fixturePath("text.pdf"), "-"})).join(' ');
  const QString pageWords = words(run("tesseract", {fixturePath("page.png"), "-"})).join(' ');
  const QString twenty = QString("abcd ").repeated(4000);  // 20,000 characters
  // 25 * 1024 * 1024 bytes, the largest attachment that is still read. The last row adds one byte
  // and gets nothing.
  const QString big(26214400, 'x');
  struct Row {
    const char *name;
    QList<Attachment> attachments;
    QString expected;
  };
  // A piece is a newline, the name, a newline and the text. The white pictures use up the three
  // places without adding words, so a fourth picture isn't read. With two long texts, "\na.txt\n"
  // and 19,999 trimmed characters make 20,006, the second heading makes 20,013, and 9,987
  // characters of b.txt still fit. "\nbig.txt\n" is 9 characters, which leaves 29,991 for its
  // text.
  const Row rows[] = {
      {"Report.PDF as octet-stream", {attachment("Report.PDF", "application/octet-stream", pdf)},
       "\nReport.PDF\n" + pdfWords},
      {"scan as application/pdf", {attachment("scan", "application/pdf", pdf)}, "\nscan\n" + pdfWords},
      {"notes.html as text/html", {attachment("notes.html", "text/html", html)}, "\nnotes.html\nHello harbour"},
      {"notes.html as octet-stream", {attachment("notes.html", "application/octet-stream", html)}, ""},
      {"data.json", {attachment("data.json", "application/json", "{\"port\": \"Kiel\"}")},
       "\ndata.json\n{\"port\": \"Kiel\"}"},
      {"inline only", {attachment("logo.txt", "text/plain", "words", true)}, ""},
      {"white space only", {attachment("blank.txt", "text/plain", " \n\t \n")}, ""},
      {"unknown kind", {attachment("archive.bin", "application/octet-stream", "words")}, ""},
      {"a picture of 40,000 bytes", {attachment("p.png", "image/png", padded(page, 40000))}, ""},
      {"a picture of 40,001 bytes", {attachment("p.png", "image/png", padded(page, 40001))}, "\np.png\n" + pageWords},
      {"the 4th picture", {attachment("1.png", "", white), attachment("2.png", "", white), attachment("3.png", "", white),
                           attachment("4.png", "", padded(page, 40001))}, ""},
      {"the 3rd picture", {attachment("1.png", "", white), attachment("2.png", "", white),
                           attachment("3.png", "", padded(page, 40001))}, "\n3.png\n" + pageWords},
      {"two of 20,000 characters",
       {attachment("a.txt", "text/plain", twenty.toUtf8()), attachment("b.txt", "text/plain", twenty.toUtf8()),
        attachment("c.txt", "text/plain", "never")},
       AttachmentText::firstCharacters("\na.txt\n" + twenty.trimmed() + "\nb.txt\n" + twenty.trimmed(), 30000)},
      {"25 MiB", {attachment("big.txt", "text/plain", big.toLatin1())}, "\nbig.txt\n" + QString(30000 - 9, 'x')},
      {"25 MiB + 1", {attachment("big.txt", "text/plain", (big + 'x').toLatin1())}, ""},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(AttachmentText::extract(row.attachments), row.expected);
  }
}

TEST(AttachmentDispatch, CharactersAreUserPerceived) {
  // "e" with a combining accent is one character of two code units.
  const QByteArray accented = QString("e\u0301").repeated(20000).toUtf8();  // 60,000 bytes
  const QString result = AttachmentText::extract(
      {attachment("a.txt", "text/plain", accented), attachment("b.txt", "text/plain", accented)});
  EXPECT_EQ(AttachmentText::characterCount(result), 30000);
  // The headings and the first text take 7 + 20,000 + 7 = 20,014 characters, leaving 9,986
  // accented ones from the second. At two code units each, the whole is 59,986 units for 30,000
  // characters.
  EXPECT_EQ(result.size(), 7 + 40000 + 7 + (30000 - 20014) * 2);
}

// Past the limit nothing more is read: the third attachment's reader is
// never called.
TEST(AttachmentDispatch, NothingIsReadPastTheLimit) {
  // Static, so the lambda below can count without a capture. It outlives the test body, hence the
  // reset before use when tests are repeated.
  static int pdfReads = 0;
  pdfReads = 0;
  // Stands in for the real PDF reader and counts its calls. The other reader may be null because
  // neither list below needs it.
  const AttachmentText::MediaReaders counting{[](const QByteArray &) -> std::optional<QString> {
                                                ++pdfReads;
                                                return QString("read");
                                              },
                                              nullptr};
  const QByteArray twenty = QString("abcd ").repeated(4000).toUtf8();
  const QList<Attachment> full{attachment("a.txt", "text/plain", twenty), attachment("b.txt", "text/plain", twenty),
                               attachment("c.pdf", "application/pdf", "%PDF")};
  EXPECT_EQ(AttachmentText::characterCount(AttachmentText::extract(full, counting)), 30000);
  EXPECT_EQ(pdfReads, 0);
  // One long text takes 20,006 characters, so there is room left and the reader must run. This
  // shows that the zero above comes from the limit and not from a reader that is never used.
  const QList<Attachment> room{attachment("a.txt", "text/plain", twenty), attachment("c.pdf", "application/pdf", "%PDF")};
  EXPECT_TRUE(AttachmentText::extract(room, counting).endsWith("\nc.pdf\nread"));
  EXPECT_EQ(pdfReads, 1);
}

// The limits count characters over prefixes of long texts; they must give
// what counting the whole text gives, whatever straddles a prefix's end.
TEST(AttachmentDispatch, CharacterLimitsAgreeWithCountingTheWholeText) {
  const QString flag = QString::fromUtf8("\U0001F1E9\U0001F1EA");  // two regional indicators
  // Three emoji of two code units and two joiners of one: eight units that count as a single
  // character.
  const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
  struct Row {
    const char *name;
    QString text;
  };
  // In the third row the first emoji lies on units 60,063 and 60,064, so a prefix of 60,064 units
  // would split it. The long character is 150,001 units, so a prefix can end without having passed
  // a single boundary. The "x" before the flags moves each one off a multiple of four units.
  const Row rows[] = {
      {"letters", QString(100000, 'a')},
      {"pairs of code units", QString::fromUtf8("\U0001F600").repeated(70000)},
      {"a pair across the first prefix's end", QString(60063, 'a') + QString::fromUtf8("\U0001F600").repeated(40000)},
      {"line ends of two units", QString("\r\n").repeated(50000)},
      {"one long character", "e" + QString(QChar(0x0301)).repeated(150000) + QString(40000, 'b')},
      {"accents", QString("e\u0301").repeated(50000)},
      {"flags shifted by one", "x" + flag.repeated(40000)},
      {"joined families", family.repeated(20000)},
      {"short", "abc"},
  };
  // Counted the plain way, over the whole text.
  const auto whole = [](const QString &text) {
    // Holds the code unit at which each character ends, so its size is the number of characters.
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The finder starts at 0 and returns -1 after the last boundary, which ends the loop. An empty
    // text gives an empty list.
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) ends << at;
    return ends;
  };
  const auto check = [&](const QString &text, const QList<int> &counts) {
    const QList<qsizetype> ends = whole(text);
    // A fatal failure leaves just this lambda, so the other counts of this text are skipped while
    // the caller's loop goes on.
    ASSERT_EQ(AttachmentText::characterCount(text), ends.size());
    for (int count : counts) {
      SCOPED_TRACE(count);
      EXPECT_EQ(AttachmentText::hasMoreCharactersThan(text, count), ends.size() > count);
      // For "abc" the ends are 1, 2 and 3, so a count of 2 takes left(2), "ab". Zero is handled
      // apart because ends[-1] doesn't exist, and a count at or above the total gives the whole
      // text.
      const QString expected = count >= ends.size() ? text : text.left(count == 0 ? 0 : ends[count - 1]);
      EXPECT_EQ(AttachmentText::firstCharacters(text, count), expected);
    }
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const int n = AttachmentText::characterCount(row.text);
    // The fixed counts sit at the limits used by the readers, and n - 1, n and n + 1 surround the
    // real total, where "more than" has to change from true to false.
    check(row.text, {0, 1, 19, 20, 30000, 30001, 60000, n - 1, n, n + 1});
  }
  // Every alignment of short joined sequences against the prefixes' ends: a
  // prefix ending inside a pair after a joiner must not count a boundary there.
  QList<int> small;
  // Stays below the 100 families in the text, so even the largest count has to cut it and can't
  // return it whole.
  for (int count = 1; count <= 80; ++count) small << count;
  // A family is eight code units long, so zero to seven letters in front put the prefix's end at
  // each possible place within one.
  for (int letters = 0; letters < 8; ++letters) {
    SCOPED_TRACE(letters);
    check(QString(letters, 'x') + family.repeated(100), small);
  }
}

}  // namespace
