// The zip reader beside Python's zipfile on the same archives, and the text
// of office documents made by their real producers.

#include "ai/attachment_text.h"
#include "ai/zip.h"

#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtEndian>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace quirn;

namespace {

// A file that can't be opened is only a non-fatal failure: the path is logged and the caller goes
// on with an empty array.
QByteArray readFile(const QString &path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  return f.readAll();
}

QByteArray fixture(const QString &name) {
  return readFile(test::sourceDir() + "/tests/fixtures/attachments/" + name);
}

// The Python script runs once for the whole suite, before its first test, and what it made is kept
// in statics that the tests only read. Each archive sits beside what zipfile said about it, looked
// up by the same case name.
class ZipCases : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir_ = new QString(test::freshDir("zip-cases"));
    QProcess p;
    p.start(test::kPython, {test::sourceDir() + "/tests/ai/attachments/zip_cases.py", *dir_});
    // False also when the interpreter never started, so the exit code is read only after a real
    // finish.
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    oracle_ = new QJsonObject(QJsonDocument::fromJson(readFile(*dir_ + "/cases.json")).object());
  }
  static void TearDownTestSuite() {
    // Deleting a null pointer does nothing, so a setup that stopped before oracle_ was made is
    // cleaned up too.
    delete dir_;
    delete oracle_;
  }
  static QByteArray archive(const QString &name) { return readFile(*dir_ + "/" + name + ".zip"); }
  // A name missing from cases.json gives an empty object, and so an empty list of entries, not a
  // failure.
  static QJsonObject oracle(const QString &name) { return oracle_->value(name).toObject(); }

  static inline QString *dir_ = nullptr;
  static inline QJsonObject *oracle_ = nullptr;
};

// Where zipfile reads an archive, our listing and bytes are its own.
TEST_F(ZipCases, ListsAndUnpacksWhatZipfileDoes) {
  for (const char *name : {"stored", "deflated", "long_comment", "local_lengths_differ"}) {
    SCOPED_TRACE(name);
    const QByteArray data = archive(name);
    const QJsonArray expected = oracle(name).value("entries").toArray();
    const QList<Zip::Entry> entries = Zip::entries(data);
    // Fatal, since the loop indexes both lists by the same i.
    ASSERT_EQ(entries.size(), expected.size());
    for (int i = 0; i < entries.size(); ++i) {
      const QJsonObject e = expected[i].toObject();
      EXPECT_EQ(entries[i].name, e["name"].toString());
      EXPECT_EQ(entries[i].method, e["method"].toInt());
      // Read as 64 bits: zip sizes and offsets go up to 2^32 - 1, which an int can't hold.
      EXPECT_EQ(entries[i].compressed, e["compressed"].toInteger());
      EXPECT_EQ(entries[i].size, e["size"].toInteger());
      EXPECT_EQ(entries[i].offset, e["offset"].toInteger());
      const std::optional<QByteArray> bytes = Zip::extract(data, entries[i]);
      ASSERT_TRUE(bytes);
      // JSON can't carry arbitrary bytes, so the script hands over each member's content as
      // base64.
      EXPECT_EQ(*bytes, QByteArray::fromBase64(e["data"].toString().toLatin1()));
    }
  }
}

TEST_F(ZipCases, LongCommentIsPassedOverWithinTheProbeBound) {
  const QByteArray data = archive("long_comment");
  ASSERT_EQ(Zip::entries(data).size(), 1);
  // The count belongs to the latest listing, so it is read straight after each one. A zip comment
  // is at most 65535 bytes long, which leaves 65536 places where the end record can start.
  EXPECT_LE(Zip::lastEndRecordProbes(), 65536);
  // Nothing to find: the search still stops at the bound.
  EXPECT_TRUE(Zip::entries(QByteArray(200000, 'x')).isEmpty());
  EXPECT_LE(Zip::lastEndRecordProbes(), 65536);
}

TEST_F(ZipCases, DamagedAndUnusualArchives) {
  // 26 characters 40 times, 1040 bytes. The row whose recorded size is too small expects just the
  // first 100 of them.
  const QByteArray text = QByteArray("The ferry leaves at noon. ").repeated(40);
  struct Row {
    const char *name;
    int entries;
    QString firstName;
    int method;
    // No value means that the member is listed, with its name and method, but extract() must
    // refuse it.
    std::optional<QByteArray> firstBytes;
  };
  const Row rows[] = {
      {"fake_end_in_comment", 0, {}, 0, std::nullopt},
      {"truncated_central", 1, "a.txt", 8, text},
      {"non_utf8_name", 1, QString(), 0, QByteArray("latin")},
      {"bzip2_method12", 1, "a.txt", 12, std::nullopt},
      {"deflate_size_zero", 1, "a.txt", 8, std::nullopt},
      {"size_smaller_than_stream", 1, "a.txt", 8, text.left(100)},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const QByteArray data = archive(row.name);
    const QList<Zip::Entry> entries = Zip::entries(data);
    ASSERT_EQ(entries.size(), row.entries);
    if (row.entries == 0) continue;
    // QString's == takes null and empty as equal, so the row with the name that isn't UTF-8
    // accepts either.
    EXPECT_EQ(entries[0].name, row.firstName);
    EXPECT_EQ(entries[0].method, row.method);
    // Compares optionals: a refusal matches only an expected refusal, never empty content.
    EXPECT_EQ(Zip::extract(data, entries[0]), row.firstBytes);
    // zipfile lists the same member where it reads the archive at all.
    const QJsonArray seen = oracle(row.name).value("entries").toArray();
    if (!seen.isEmpty()) {
      EXPECT_EQ(entries[0].method, seen[0].toObject()["method"].toInt());
      EXPECT_EQ(entries[0].offset, seen[0].toObject()["offset"].toInteger());
    }
  }
}

TEST(Zip, ShortDataAndEmptyArchivesListNothing) {
  // An end record without a comment is 22 bytes. With all but its signature zero it announces no
  // members, and so has nothing to list.
  QByteArray empty(22, '\0');
  qToLittleEndian<quint32>(0x06054b50, empty.data());
  EXPECT_TRUE(Zip::entries(empty).isEmpty());
  // One byte more than the record's comment length of zero accounts for.
  EXPECT_TRUE(Zip::entries(empty + QByteArray(1, '\0')).isEmpty());
  // The signature alone, cut off before the counts that a reader would look up next.
  EXPECT_TRUE(Zip::entries(QByteArray("PK\x05\x06", 4)).isEmpty());
  EXPECT_TRUE(Zip::entries({}).isEmpty());
}

// Offsets and sizes from the archive near 2^32 must neither wrap nor reach
// past the buffer.
TEST(Zip, FieldsNearTheirLimitsStayInsideTheData) {
  // The fixed part of a local header is 30 bytes. Its name and extra lengths are zero here, so the
  // content starts at 30 and the whole buffer is 33 bytes.
  QByteArray local(30, '\0');
  qToLittleEndian<quint32>(0x04034b50, local.data());
  const QByteArray data = local + "abc";
  // In 32 bits the first two rows would wrap back inside the buffer: 30 + 0xFFFFFFFF gives 29, and
  // 0xFFFFFFF0 + 30 gives 14, both below 33. The sums have to be made in a wider type to be
  // refused.
  const Zip::Entry rows[] = {
      {"a", 0, 0xFFFFFFFF, 3, 0},          // compressed runs past the end
      {"a", 0, 3, 3, 0xFFFFFFF0},          // offset beyond the data
      {"a", 8, 3, 40000000, 0},            // unpacked size at the cap
      {"a", 8, 3, 0xFFFFFFFF, 0},          // unpacked size far beyond it
  };
  for (const Zip::Entry &e : rows) {
    SCOPED_TRACE(e.offset);
    EXPECT_FALSE(Zip::extract(data, e));
  }
  // The same buffer with honest fields unpacks, so the refusals above come from the fields and not
  // from the header.
  EXPECT_EQ(Zip::extract(data, {"a", 0, 3, 3, 0}), QByteArray("abc"));
}

// A zip made here: members (name, bytes, deflate?) in order.
QByteArray makeZip(const QList<std::tuple<QByteArray, QByteArray, bool>> &members) {
  // Local headers with their content gather in body and the directory records in central, joined
  // only at the end. Since body comes first, a position in it is also the position in the finished
  // file. The checksum fields stay zero, so these archives suit only a reader that doesn't compare
  // them.
  QByteArray body, central;
  auto le16 = [](QByteArray &b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
  // Low half first, so 0x04034b50 goes out as 50 4b 03 04, which begins with "PK".
  auto le32 = [&](QByteArray &b, quint32 v) { le16(b, quint16(v)); le16(b, quint16(v >> 16)); };
  for (const auto &[name, bytes, deflate] : members) {
    QByteArray stored = bytes;
    if (deflate) {
      // Zip's method 8 holds a bare deflate stream, while qCompress wraps it at both ends; an
      // inflater set for the bare form would stumble over the wrapping.
      stored = qCompress(bytes).mid(4 + 2);  // drop Qt's length and zlib's header
      stored.chop(4);                        // and zlib's checksum
    }
    // Taken before the header is appended, since the directory must point at the header and not at
    // the content.
    const quint32 offset = quint32(body.size());
    le32(body, 0x04034b50); le16(body, 20); le16(body, 0); le16(body, deflate ? 8 : 0);
    le32(body, 0); le32(body, 0); le32(body, quint32(stored.size())); le32(body, quint32(bytes.size()));
    le16(body, quint16(name.size())); le16(body, 0);
    body += name;
    body += stored;
    // Flag 0x800 marks the name as UTF-8.
    le32(central, 0x02014b50); le16(central, 20); le16(central, 20); le16(central, 0x800);
    le16(central, deflate ? 8 : 0); le32(central, 0); le32(central, 0);
    le32(central, quint32(stored.size())); le32(central, quint32(bytes.size()));
    le16(central, quint16(name.size())); le16(central, 0); le16(central, 0); le16(central, 0); le16(central, 0);
    le32(central, 0); le32(central, offset);
    central += name;
  }
  QByteArray end;
  le32(end, 0x06054b50); le16(end, 0); le16(end, 0);
  le16(end, quint16(members.size())); le16(end, quint16(members.size()));
  // The directory starts where body ends. The closing zero is the comment length, which keeps the
  // end record at exactly 22 bytes; the test of overlapping members counts on that.
  le32(end, quint32(central.size())); le32(end, quint32(body.size())); le16(end, 0);
  return body + central + end;
}

TEST(OfficeText, DocumentsFromTheirProducers) {
  const std::optional<QString> docx = AttachmentText::docxText(fixture("report.docx"));
  ASSERT_TRUE(docx);
  EXPECT_TRUE(docx->contains("Quarterly harbour report \n")) << docx->toStdString();
  EXPECT_TRUE(docx->contains("Tide gauges: a < b > c & d \n"));

  const std::optional<QString> xlsx = AttachmentText::xlsxText(fixture("ledger.xlsx"));
  ASSERT_TRUE(xlsx);
  for (const char *word : {"Invoice", "anchors", "ropes", "barnacle", "12"})
    EXPECT_TRUE(xlsx->contains(word)) << word << " in " << xlsx->toStdString();
  // openpyxl writes its texts inline, in the sheets: the first sheet comes first.
  EXPECT_LT(xlsx->indexOf("12"), xlsx->indexOf("barnacle"));

  const std::optional<QString> pptx = AttachmentText::pptxText(fixture("slides.pptx"));
  ASSERT_TRUE(pptx);
  qsizetype last = -1;
  for (int i = 1; i <= 12; ++i) {
    SCOPED_TRACE(i);
    // The space after the number keeps "word1" from being found inside "word10".
    const qsizetype at = pptx->indexOf(QStringLiteral("word%1 ").arg(i));
    ASSERT_GE(at, 0) << pptx->toStdString();
    // Positions must strictly grow from 1 to 12; slides taken in plain name order would put 10
    // before 2.
    EXPECT_GT(at, last);
    last = at;
  }
}

TEST(OfficeText, MembersStoredDamagedOrMissing) {
  const QByteArray xml =
      "<w:document><w:body><w:p><w:r><w:t>a &lt; b &gt; c &amp; d</w:t></w:r></w:p>"
      "<w:p><w:t>&amp;lt; stays</w:t></w:p></w:body></w:document>";
  // Each paragraph ends in a space and a newline, and the member adds one more newline. Entities
  // are decoded once: "&amp;lt;" becomes "&lt;" and must not go on to become "<".
  const QString expected = "a < b > c & d \n&lt; stays \n\n";
  EXPECT_EQ(AttachmentText::docxText(makeZip({{"word/document.xml", xml, false}})), expected);
  EXPECT_EQ(AttachmentText::docxText(makeZip({{"word/document.xml", xml, true}})), expected);
  // A damaged only member: present, but no text.
  QByteArray broken = makeZip({{"word/document.xml", xml, true}});
  // The first hit is the name in the local header. It is 17 characters long and no extra field
  // follows, so this is the first byte of the deflate stream. A first byte of 0xFF asks for the
  // reserved block type, which fails at once.
  const qsizetype at = broken.indexOf("word/document.xml") + 17;
  for (int i = 0; i < 8; ++i) broken[at + i] = char(0xFF);
  // An optional without a value doesn't equal QString(), so this tells a damaged member from an
  // absent one.
  EXPECT_EQ(AttachmentText::docxText(broken), QString());
  // No such member: absent.
  EXPECT_EQ(AttachmentText::docxText(makeZip({{"word/other.xml", xml, true}})), std::nullopt);
  EXPECT_EQ(AttachmentText::docxText("not a zip"), std::nullopt);
  // Not UTF-8: passed over.
  EXPECT_EQ(AttachmentText::docxText(makeZip({{"word/document.xml", "<w:p>\xff\xfe</w:p>", false}})), QString());
}

TEST(OfficeText, SlidesAndSheetsInNaturalOrder) {
  QList<std::tuple<QByteArray, QByteArray, bool>> slides;
  // Stored out of order on purpose, so that neither archive order nor name order gives the
  // expected text.
  for (int i : {10, 2, 1, 12, 11, 3, 4, 5, 6, 7, 8, 9})
    slides.append({QByteArray("ppt/slides/slide") + QByteArray::number(i) + ".xml",
                   "<a:p>s" + QByteArray::number(i) + "</a:p>", true});
  // Lies below the slides folder but is no slide; its "rels" must not show up in the text.
  slides.append({"ppt/slides/_rels/slide1.xml.rels", "<a:p>rels</a:p>", false});
  QString expected;
  for (int i = 1; i <= 12; ++i) expected += QStringLiteral("s%1 \n\n").arg(i);
  EXPECT_EQ(AttachmentText::pptxText(makeZip(slides)), expected);

  // The shared strings come last in the archive but first in the text, and sheet 2 comes before
  // sheet 10.
  const QByteArray sheets = makeZip({{"xl/worksheets/sheet10.xml", "<c>10</c>", false},
                                     {"xl/worksheets/sheet2.xml", "<c>2</c>", false},
                                     {"xl/sharedStrings.xml", "<si>word</si>", false}});
  EXPECT_EQ(AttachmentText::xlsxText(sheets), "word \n\n2 \n\n10 \n\n");
}

// Thousands of central records onto one large member of tags only: the work
// is bounded per document, not per member.
TEST(OfficeText, OverlappingMembersEndAtTheUnpackedBudget) {
  // Just below the 40,000,000 byte cap on one member, so it can be unpacked once; 2,000 times over
  // would be 78 GB.
  const QByteArray tags = QByteArray("<a>").repeated(13000000);  // 39 MB
  QByteArray one = makeZip({{"ppt/slides/slide1.xml", tags, true}});
  // Repeat the central record 2,000 times, each pointing at the same member.
  const qsizetype central = one.indexOf(QByteArray("PK\x01\x02", 4));
  // makeZip writes no archive comment, so the end record is the last 22 bytes.
  const qsizetype end = one.size() - 22;
  const QByteArray record = one.mid(central, end - central);
  QByteArray bomb = one.left(central);
  for (int i = 0; i < 2000; ++i) bomb += record;
  QByteArray tail = one.mid(end);
  // Both member counts, at 8 and 10, and the directory size, at 12, must match the repeated
  // records. The directory's offset, at 16, still holds, as nothing before it moved.
  qToLittleEndian<quint16>(2000, tail.data() + 8);
  qToLittleEndian<quint16>(2000, tail.data() + 10);
  qToLittleEndian<quint32>(quint32(record.size() * 2000), tail.data() + 12);
  bomb += tail;
  ASSERT_EQ(Zip::entries(bomb).size(), 2000);
  // A single newline: tags give no text, and the members past the budget add nothing, not even
  // their own newline.
  EXPECT_EQ(AttachmentText::pptxText(bomb), QStringLiteral("\n"));
}

}  // namespace
